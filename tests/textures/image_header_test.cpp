#include "textures/image_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/textures/fixtures.h"

namespace tp::test {
namespace {

// A BMP whose header claims more colour-table entries than the file holds.
std::vector<uint8_t> WithHugeColourTable(std::vector<uint8_t> bmp) {
    bmp[46] = 0xFF;
    bmp[47] = 0xFF;
    bmp[48] = 0xFF;
    bmp[49] = 0x0F;
    return bmp;
}

TEST(ImageHeader, FormatSizeAndVerdictFromTheFirstBytes) {
    const Image image = Quadrants(6, 4);
    const std::vector<uint8_t> tga = EncodeTga(image, TgaKind::True24, false, false);
    const std::vector<uint8_t> jpeg = EncodeJpeg(image, JpegKind::Baseline);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* path;
        ImageFormat format;
        bool accepted;
        uint32_t width, height;
        uint8_t jpegFrame;
    };
    const Case cases[] = {
        {"baseline JPEG", jpeg, "a.jpg", ImageFormat::Jpeg, true, 6, 4, 0xC0},
        {"progressive header", JpegHeaderOnly(3000, 2000, true), "a.jpg", ImageFormat::Jpeg, true,
         3000, 2000, 0xC2},
        {"JPEG cut before its frame",
         {jpeg.begin(), jpeg.begin() + 20},
         "a.jpg",
         ImageFormat::Jpeg,
         true,
         0,
         0,
         0},
        {"top-down BMP", EncodeBmp(image, BmpKind::Rgb24TopDown), "a.bmp", ImageFormat::Bmp, true,
         6, 4, 0},
        {"BMP with a table past its end", WithHugeColourTable(EncodeBmp(image, BmpKind::Rle8)),
         "a.bmp", ImageFormat::Bmp, false, 6, 4, 0},
        {"TGA, any letter case", tga, "dir/A.TgA", ImageFormat::Tga, true, 6, 4, 0},
        {"TGA bytes under another name", tga, "a.jpg", ImageFormat::None, false, 0, 0, 0},
        {"TGA without a name", tga, nullptr, ImageFormat::None, false, 0, 0, 0},
        {"cut TGA", {tga.begin(), tga.begin() + 17}, "a.tga", ImageFormat::None, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ImageHeader h = ReadImageHeader(c.bytes.data(), c.bytes.size(), c.path);
        EXPECT_EQ(h.format, c.format) << c.what;
        EXPECT_EQ(h.accepted, c.accepted) << c.what;
        EXPECT_EQ(h.width, c.width) << c.what;
        EXPECT_EQ(h.height, c.height) << c.what;
        EXPECT_EQ(h.jpegFrame, c.jpegFrame) << c.what;
    }
}

}  // namespace
}  // namespace tp::test
