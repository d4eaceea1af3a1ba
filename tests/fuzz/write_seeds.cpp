// Writes the fuzzers' seed corpora. For the decoder: the texture tests'
// fixtures (every BMP, TGA and JPEG variant it must read), headers claiming
// 60000 x 60000, truncated halves, and files that are no picture. For the
// block warper: blocks of ordinary warps, which random floats rarely give.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fuzz/block_warper_input.h"
#include "tests/textures/fixtures.h"

namespace {

using tp::test::BmpKind;
using tp::test::JpegKind;
using tp::test::TgaKind;

std::string gFolder;
int gWritten = 0;

void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // A name with a slash is a full path, as the warper seeds pass; a bare name goes to the
    // decoder's folder. The stream creates no folders, so both must exist.
    std::ofstream out(name.find('/') == std::string::npos ? gFolder + "/" + name : name,
                      std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ++gWritten;
}

// Writes the file and its first half.
void WriteWithHalf(const std::string& name, const std::vector<uint8_t>& bytes) {
    Write(name, bytes);
    // The prefix goes before the whole name, so this needs a bare name: a/b.bmp would become
    // half-a/b.bmp.
    Write("half-" + name, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
}

// A 16 x 16 block at (8, 8) of a 32 x 32 frame whose corners follow u =
// origin + ux * x + uy * y (and likewise v), in 2^21 units per texel.
void WriteWarperSeed(const std::string& path, float u0, float v0, float ux, float uy, float vx,
                     float vy, uint8_t prevWeight, uint8_t bilinear) {
    tp::fuzz::WarperInput in{};
    const float texel = 2097152.0f, side = 16.0f;
    for (int c = 0; c < 4; ++c) {
        // Bit 0 of c picks the right side and bit 1 the bottom, matching the corner order of
        // WarperInput: c = 2 is x 0, y 16, the bottom left.
        const float x = (c & 1) ? side : 0.0f, y = (c & 2) ? side : 0.0f;
        tp::WarpNode& n = in.corner[c];
        n.u = u0 + (ux * x + uy * y) * texel;
        n.v = v0 + (vx * x + vy * y) * texel;
        // Slopes are per pixel, not per block: with ux = 1 the right corners' u lies 16 * 2^21
        // above the left ones', and uDx is 2^21. The mixed derivatives stay zero because u and v
        // are linear in x and y.
        n.uDx = ux * texel, n.uDy = uy * texel, n.vDx = vx * texel, n.vDy = vy * texel;
    }
    in.width = in.height = 31;  // read as 1 + byte % 64
    // The fuzzer takes these modulo the frame side plus one, here 33, so 8 and 24 pass unchanged.
    // Their difference must equal side.
    in.x0 = in.y0 = 8;
    in.x1 = in.y1 = 24;
    in.prevWeight = prevWeight;
    // Gives 255 for a prevWeight of 0 and 30 for 224, so the weights sum to 255 or 254.
    in.texelWeight = static_cast<uint8_t>(prevWeight == 0 ? 255 : 255 - prevWeight - 1);
    in.bilinear = bilinear;
    // The fuzzer copies its input straight into the same struct, so a seed is the raw object in
    // this build's layout and byte order.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&in);
    Write(path, std::vector<uint8_t>(bytes, bytes + sizeof in));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DECODER_FOLDER WARPER_FOLDER\n", argv[0]);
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
        // Five kinds in four layouts give 20 pictures, or 40 files with the halves.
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
    // Width and height are little-endian, so 60 EA reads as 0xEA60. The pixel data is still that
    // of a 40 x 30 picture.
    bmp[18] = 0x60, bmp[19] = 0xEA, bmp[20] = 0, bmp[21] = 0;  // 60000
    bmp[22] = 0x60, bmp[23] = 0xEA, bmp[24] = 0, bmp[25] = 0;
    Write("huge.bmp", bmp);
    // Encoded afresh, so that each file carries only its own damage.
    bmp = EncodeBmp(colour, BmpKind::Rle8);
    bmp[46] = 0xB8, bmp[47] = 0xB8, bmp[48] = 0xB8, bmp[49] = 0xB8;  // 3 billion colours
    Write("huge-palette.bmp", bmp);
    bmp = EncodeBmp(colour, BmpKind::Rgb24);
    // This is the top byte of the little-endian pixel offset in bytes 10 to 13. It puts the offset
    // above 0xFD000000, which is negative when read as a signed 32-bit number.
    bmp[13] = 0xFD;  // pixels four gigabytes in
    Write("far-pixels.bmp", bmp);
    std::vector<uint8_t> tga = EncodeTga(colour, TgaKind::True24, false, false);
    tga[12] = 0x60, tga[13] = 0xEA, tga[14] = 0x60, tga[15] = 0xEA;
    Write("huge.tga", tga);

    Write("empty.jpg", {});
    const std::string text = "not a picture\n";
    Write("text.jpg", std::vector<uint8_t>(text.begin(), text.end()));
    const std::string warper = argv[2];
    const float period = 536870912.0f;  // 2^29: one image width
    int n = 0;
    // Four stems, seed-0 to seed-3, with four warps each give 16 files.
    for (uint8_t bilinear : {0, 1}) {
        for (uint8_t prev : {0, 224}) {
            const std::string stem = warper + "/seed-" + std::to_string(n++);
            WriteWarperSeed(stem + "-identity", 0.25f * period, 0.5f * period, 1, 0, 0, 1, prev,
                            bilinear);
            // A pure rotation: 0.36 + 0.64 = 1, so the scale stays one texel per pixel.
            WriteWarperSeed(stem + "-turned", 0.1f * period, 0.2f * period, 0.6f, -0.8f, 0.8f, 0.6f,
                            prev, bilinear);
            // The block starts at u = -384 and v = -64 texels and gains at most 32 and 33.6, so
            // both stay negative throughout.
            WriteWarperSeed(stem + "-negative", -1.5f * period, -0.25f * period, 1.7f, 0.3f, -0.2f,
                            2.1f, prev, bilinear);
            // Here u runs from 896 to 1040 texels and so crosses 1024, which is 2^31 in node
            // units, one past the largest signed 32-bit integer.
            WriteWarperSeed(stem + "-far", 3.5f * period, 3.9f * period, 9.0f, 0, 0, -9.0f, prev,
                            bilinear);
        }
    }
    std::printf("%d seeds\n", gWritten);
    return 0;
}
