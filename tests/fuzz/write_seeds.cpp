// Writes the decoder fuzzer's seed corpus into a folder: the texture tests'
// fixtures (every BMP, TGA and JPEG variant the decoder must read), headers
// claiming 60000 x 60000, truncated halves, and files that are no picture.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/textures/fixtures.h"

namespace {

using tp::test::BmpKind;
using tp::test::JpegKind;
using tp::test::TgaKind;

std::string gFolder;
int gWritten = 0;

void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(gFolder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ++gWritten;
}

// Writes the file and its first half.
void WriteWithHalf(const std::string& name, const std::vector<uint8_t>& bytes) {
    Write(name, bytes);
    Write("half-" + name, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    gFolder = argv[1];
    const tp::test::Image colour = tp::test::Quadrants(40, 30);
    const tp::test::Image grey = tp::test::Quadrants(40, 30, true);

    const struct {
        BmpKind kind;
        const char* name;
    } bmps[] = {{BmpKind::Rgb24, "rgb24"},
                {BmpKind::Rgb24TopDown, "rgb24-topdown"},
                {BmpKind::Rgb16, "rgb16"},
                {BmpKind::Rle8, "rle8"}};
    for (const auto& b : bmps)
        WriteWithHalf(std::string(b.name) + ".bmp", EncodeBmp(colour, b.kind));

    const struct {
        TgaKind kind;
        const char* name;
    } tgas[] = {{TgaKind::True24, "true24"},
                {TgaKind::True32, "true32"},
                {TgaKind::True16, "true16"},
                {TgaKind::Paletted, "paletted"},
                {TgaKind::Grey, "grey"}};
    for (const auto& t : tgas) {
        for (bool rle : {false, true}) {
            for (bool topDown : {false, true}) {
                const std::string name = std::string(t.name) + (rle ? "-rle" : "") +
                                         (topDown ? "-topdown" : "") + ".tga";
                WriteWithHalf(
                    name, EncodeTga(t.kind == TgaKind::Grey ? grey : colour, t.kind, rle, topDown));
            }
        }
    }

    const struct {
        JpegKind kind;
        const char* name;
    } jpegs[] = {{JpegKind::Baseline, "baseline"},
                 {JpegKind::Progressive, "progressive"},
                 {JpegKind::Cmyk, "cmyk"},
                 {JpegKind::Grey, "grey"}};
    for (const auto& j : jpegs) {
        WriteWithHalf(std::string(j.name) + ".jpg",
                      EncodeJpeg(j.kind == JpegKind::Grey ? grey : colour, j.kind, 80));
    }
    const std::vector<uint8_t> baseline = EncodeJpeg(colour, JpegKind::Baseline, 80);
    Write("exif-rotated.jpg", tp::test::WithExifOrientation(baseline, 6));
    Write("stray-bytes.jpg", tp::test::WithStrayBytesBeforeFrame(baseline));
    Write("huge.jpg", tp::test::JpegHeaderOnly(60000, 60000, false));
    Write("huge-progressive.jpg", tp::test::JpegHeaderOnly(60000, 60000, true));

    std::vector<uint8_t> bmp = EncodeBmp(colour, BmpKind::Rgb24);
    bmp[18] = 0x60, bmp[19] = 0xEA, bmp[20] = 0, bmp[21] = 0;  // 60000
    bmp[22] = 0x60, bmp[23] = 0xEA, bmp[24] = 0, bmp[25] = 0;
    Write("huge.bmp", bmp);
    bmp = EncodeBmp(colour, BmpKind::Rle8);
    bmp[46] = 0xB8, bmp[47] = 0xB8, bmp[48] = 0xB8, bmp[49] = 0xB8;  // 3 billion colours
    Write("huge-palette.bmp", bmp);
    std::vector<uint8_t> tga = EncodeTga(colour, TgaKind::True24, false, false);
    tga[12] = 0x60, tga[13] = 0xEA, tga[14] = 0x60, tga[15] = 0xEA;
    Write("huge.tga", tga);

    Write("empty.jpg", {});
    const std::string text = "not a picture\n";
    Write("text.jpg", std::vector<uint8_t>(text.begin(), text.end()));
    std::printf("%d seeds in %s\n", gWritten, gFolder.c_str());
    return 0;
}
