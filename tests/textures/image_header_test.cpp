/*
 * Checks what ReadImageHeader and ReadPictureHeader report for byte arrays built in memory:
 * format, verdict, size, frame type, orientation and refusal text. Each test holds a table of
 * cases and runs it through one loop, with the row's label attached to every expectation. Inputs
 * come from the shared encoders, some then patched or cut at fixed offsets, or from local builders
 * for Exif segments and HEIF boxes. Those offsets and the expected results depend on the exact
 * layout the builders write, so the two have to be changed together.
 */
#include "textures/image_header.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/textures/fixtures.h"

namespace tp::test {
namespace {

// A BMP whose header claims more colour-table entries than the file holds.
std::vector<uint8_t> WithHugeColourTable(std::vector<uint8_t> bmp) {
    // Bytes 46 to 49 are the little-endian count of colours used, which becomes 0x0FFFFFFF. At
    // four bytes an entry, that table would need about a gigabyte.
    bmp[46] = 0xFF;
    bmp[47] = 0xFF;
    bmp[48] = 0xFF;
    bmp[49] = 0x0F;
    return bmp;
}

// A BMP whose header puts its pixels four gigabytes past its start.
std::vector<uint8_t> WithPixelsFarAway(std::vector<uint8_t> bmp) {
    // Bytes 10 to 13 hold the offset of the pixels. With the two middle bytes still zero it
    // becomes 0xFD000036, far beyond a file of a few dozen bytes.
    bmp[10] = 0x36;
    bmp[13] = 0xFD;
    return bmp;
}

TEST(ImageHeader, FormatSizeAndVerdictFromTheFirstBytes) {
    // Width and height differ so that a reader that swaps them is noticed.
    const Image image = Quadrants(6, 4);
    const std::vector<uint8_t> tga = EncodeTga(image, TgaKind::True24, false, false);
    const std::vector<uint8_t> jpeg = EncodeJpeg(image, JpegKind::Baseline);
    const std::vector<uint8_t> bmp = EncodeBmp(image, BmpKind::Rgb24);
    std::vector<uint8_t> unknownInfo = bmp;
    // Byte 14 is the low byte of the info header's size, which turns 40 into 41 and leaves the
    // size fields after it intact.
    unknownInfo[14] = 41;
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    // Longer than the 18-byte TGA header, so this case is decided by the header's content and not
    // by a lack of bytes.
    const std::vector<uint8_t> words(40, 'w');
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* path;
        ImageFormat format;
        // Separate from the refusal text: the JPEG cut before its frame is accepted and still
        // carries a message.
        bool accepted;
        uint32_t width, height;
        // Second byte of the frame marker, 0xC0 for baseline and 0xC2 for progressive; 0 where no
        // frame was found or the file is no JPEG.
        uint8_t jpegFrame;
        const char* refusal;  // null: none
    };
    // The three BMPs refused for a bad field still report their format and 6 x 4, while the one
    // cut to 25 bytes ends inside its height field and reports nothing. TGA has no signature at
    // its start, so the same bytes pass as A.TgA and are refused as a.jpg or without a name. The
    // cut TGA is one byte short of a full header.
    const Case cases[] = {
        {"baseline JPEG", jpeg, "a.jpg", ImageFormat::Jpeg, true, 6, 4, 0xC0, nullptr},
        {"progressive header", JpegHeaderOnly(3000, 2000, true), "a.jpg", ImageFormat::Jpeg, true,
         3000, 2000, 0xC2, nullptr},
        {"JPEG cut before its frame",
         {jpeg.begin(), jpeg.begin() + 20},
         "a.jpg",
         ImageFormat::Jpeg,
         true,
         0,
         0,
         0,
         "damaged JPEG (no frame header)"},
        {"top-down BMP", EncodeBmp(image, BmpKind::Rgb24TopDown), "a.bmp", ImageFormat::Bmp, true,
         6, 4, 0, nullptr},
        {"BMP with a table past its end", WithHugeColourTable(EncodeBmp(image, BmpKind::Rle8)),
         "a.bmp", ImageFormat::Bmp, false, 6, 4, 0,
         "BMP whose colour table runs past the end of the file"},
        {"BMP with its pixels past its end", WithPixelsFarAway(bmp), "a.bmp", ImageFormat::Bmp,
         false, 6, 4, 0, "BMP whose pixel data would start past the end of the file"},
        {"BMP with an unknown header", unknownInfo, "a.bmp", ImageFormat::Bmp, false, 6, 4, 0,
         "BMP with a header of a size the loader does not know"},
        {"BMP cut in its header",
         {bmp.begin(), bmp.begin() + 25},
         "a.bmp",
         ImageFormat::None,
         false,
         0,
         0,
         0,
         "truncated BMP header"},
        {"TGA, any letter case", tga, "dir/A.TgA", ImageFormat::Tga, true, 6, 4, 0, nullptr},
        {"TGA bytes under another name", tga, "a.jpg", ImageFormat::None, false, 0, 0, 0,
         "not a JPEG, BMP or TGA (its content is none of them)"},
        {"TGA without a name", tga, nullptr, ImageFormat::None, false, 0, 0, 0,
         "not a JPEG, BMP or TGA (its content is none of them)"},
        {"cut TGA",
         {tga.begin(), tga.begin() + 17},
         "a.tga",
         ImageFormat::None,
         false,
         0,
         0,
         0,
         "not a JPEG, BMP or TGA (its content is none of them)"},
        {"words named as a TGA", words, "a.tga", ImageFormat::None, false, 0, 0, 0,
         "not a TGA, BMP or JPEG (its header fits none of them)"},
        {"PNG", png, "a.jpg", ImageFormat::None, false, 0, 0, 0,
         "PNG content; only JPEG, BMP and TGA are shown"},
        {"GIF", gif, "a.bmp", ImageFormat::None, false, 0, 0, 0,
         "GIF content; only JPEG, BMP and TGA are shown"},
        {"empty", {}, "a.jpg", ImageFormat::None, false, 0, 0, 0, "an empty file"},
    };
    for (const Case& c : cases) {
        // The path may be null and the size may be zero; the table has a row for each.
        const ImageHeader h = ReadImageHeader(c.bytes.data(), c.bytes.size(), c.path);
        EXPECT_EQ(h.format, c.format) << c.what;
        EXPECT_EQ(h.accepted, c.accepted) << c.what;
        EXPECT_EQ(h.width, c.width) << c.what;
        EXPECT_EQ(h.height, c.height) << c.what;
        EXPECT_EQ(h.jpegFrame, c.jpegFrame) << c.what;
        // Wrapping both sides in strings compares text instead of pointers and avoids building a
        // string from null. No refusal and an empty one therefore count as equal.
        EXPECT_EQ(std::string(h.refusal != nullptr ? h.refusal : ""),
                  std::string(c.refusal != nullptr ? c.refusal : ""))
            << c.what;
    }
}

// An APP1 segment of the given payload, put right after a JPEG's start marker.
std::vector<uint8_t> WithApp1(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& payload) {
    // A segment's length field counts its own two bytes but not the marker, and is stored high
    // byte first: a payload of 6 gives 00 08. The payload can be at most 65533 bytes.
    const size_t length = payload.size() + 2;
    std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length & 0xFF)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    // Goes in front of segments already there, so with nested calls the outermost one ends up
    // first in the file.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// Exif with one directory at offset 8; entries are tag, type, value (count 1).
std::vector<uint8_t> Exif(bool little, uint32_t ifdOffset, uint16_t claimedEntries,
                          const std::vector<std::array<uint16_t, 3>>& entries) {
    // Offsets inside Exif count from the byte-order mark after these six bytes. Mark, 42 and
    // offset take 8 bytes, so the directory really starts at 8 whatever ifdOffset says. That
    // argument and claimedEntries are written as given, which lets a test state values that do not
    // match the data.
    std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0};
    const auto put16 = [&](uint32_t v) {
        if (little) {
            b.push_back(v & 0xFF);
            b.push_back((v >> 8) & 0xFF);
        } else {
            b.push_back((v >> 8) & 0xFF);
            b.push_back(v & 0xFF);
        }
    };
    // Orders the halves to match the byte order within them: 8 becomes 08 00 00 00 in
    // little-endian and 00 00 00 08 in big-endian.
    const auto put32 = [&](uint32_t v) {
        put16(little ? v & 0xFFFF : v >> 16);
        put16(little ? v >> 16 : v & 0xFFFF);
    };
    b.push_back(little ? 'I' : 'M');
    b.push_back(little ? 'I' : 'M');
    put16(42);
    put32(ifdOffset);
    put16(claimedEntries);
    // Twelve bytes an entry. The value fills the first two bytes of its four-byte field in both
    // byte orders, as a SHORT does. The payload ends with the last entry, so an empty list leaves
    // nothing behind the claimed count.
    for (const auto& [tag, type, value] : entries) {
        put16(tag);
        put16(type);
        put32(1);
        put16(value);
        put16(0);
    }
    return b;
}

TEST(ImageHeader, OrientationTagOfAPhoto) {
    const std::vector<uint8_t> jpeg = EncodeJpeg(Quadrants(6, 4), JpegKind::Baseline);
    // Tag 0x0112 is the orientation, type 3 is SHORT, and 6 is a valid value in 1..8.
    const std::array<uint16_t, 3> turned = {0x0112, 3, 6};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int orientation;
    };
    // An orientation of 0 means that no usable tag was found. The first two Exif rows differ only
    // in the claimed count: with 1 the tag in the second entry lies outside the directory, with 2
    // it is read. The LONG entry holds a plausible 6, so it is the type that rules it out. In the
    // last row the reader has to go past a foreign APP1 to reach the Exif one.
    const Case cases[] = {
        {"no tag", jpeg, 0},
        {"past the claimed entries", WithApp1(jpeg, Exif(true, 8, 1, {{0x0100, 3, 9}, turned})), 0},
        {"second entry", WithApp1(jpeg, Exif(true, 8, 2, {{0x0100, 3, 9}, turned})), 6},
        {"big-endian", WithApp1(jpeg, Exif(false, 8, 1, {{0x0112, 3, 8}})), 8},
        {"not a SHORT", WithApp1(jpeg, Exif(true, 8, 1, {{0x0112, 4, 6}})), 0},
        {"out of range", WithApp1(jpeg, Exif(true, 8, 1, {{0x0112, 3, 9}})), 0},
        {"directory past the end", WithApp1(jpeg, Exif(true, 4000, 1, {turned})), 0},
        {"more entries claimed than held", WithApp1(jpeg, Exif(true, 8, 60000, {})), 0},
        {"another APP1 first",
         WithApp1(WithApp1(jpeg, Exif(true, 8, 1, {turned})), {'h', 't', 't', 'p', ':', '/'}), 6},
    };
    for (const Case& c : cases) {
        const ImageHeader h = ReadImageHeader(c.bytes.data(), c.bytes.size(), "a.jpg");
        EXPECT_EQ(h.jpegOrientation, c.orientation) << c.what;
        EXPECT_EQ(h.width, 6u) << c.what;  // the frame is still found after the segment
    }
}

// ISO base media boxes, for HEIF containers made to measure.
using Bytes = std::vector<uint8_t>;
// High byte first, unlike the helper of the same name behind the BMP and TGA writers: 320 becomes
// 00 00 01 40.
void Put32(Bytes* b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b->push_back(static_cast<uint8_t>(v >> shift));
}
void Append(Bytes* b, const Bytes& more) {
    for (const uint8_t byte : more) b->push_back(byte);
}
// The size field covers the whole box, itself and the type included: 8 bytes, 4 more for version
// and flags in a full box, then the body. An ispe box with its two numbers comes to 8 + 4 + 8 =
// 20. Just the lowest of the three flag bytes can be set.
Bytes MakeBox(const char* type, const Bytes& body, bool full = false, uint8_t version = 0,
              uint8_t flags = 0) {
    Bytes b;
    Put32(&b, static_cast<uint32_t>(8 + (full ? 4 : 0) + body.size()));
    Append(&b, {uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])});
    if (full) Append(&b, {version, 0, 0, flags});
    Append(&b, body);
    return b;
}
Bytes Ispe(uint32_t width, uint32_t height) {
    Bytes body;
    Put32(&body, width);
    Put32(&body, height);
    return MakeBox("ispe", body, true);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) Append(&all, part);
    return all;
}
// ftyp heic, then a meta box: pitm naming `primary` (none when 0), ipco with
// `properties`, and ipma giving item 1 the properties 1..2 and item 2 the
// ones from 3 on (one-byte indices, version 0).
Bytes Heif(uint16_t primary, std::initializer_list<Bytes> properties, size_t cut = 0) {
    Bytes ftyp = {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    Bytes ipco;
    for (const Bytes& p : properties) Append(&ipco, p);
    const auto n = static_cast<uint8_t>(properties.size());
    Bytes ipma;
    Put32(&ipma, 2);
    // An item number in two bytes, then how many properties follow. With three properties, item 1
    // gets 81 82 and item 2 gets 03; the indices count from 1 in ipco order.
    Append(&ipma, {0, 1, static_cast<uint8_t>(n < 2 ? n : 2)});
    // The top bit marks a property as essential and the low seven bits are its index. Item 2's
    // entries leave that bit clear, so a reader has to mask it to handle both.
    for (uint8_t i = 1; i <= n && i <= 2; ++i) ipma.push_back(static_cast<uint8_t>(0x80 | i));
    Append(&ipma, {0, 2, static_cast<uint8_t>(n > 2 ? n - 2 : 0)});
    for (uint8_t i = 3; i <= n; ++i) ipma.push_back(i);
    // For 0 the box is left out entirely, instead of naming an item 0.
    const Bytes pitm =
        primary != 0
            ? MakeBox("pitm",
                      {static_cast<uint8_t>(primary >> 8), static_cast<uint8_t>(primary & 0xFF)},
                      true)
            : Bytes{};
    const Bytes meta =
        MakeBox("meta",
                Cat({MakeBox("hdlr", Bytes(20, 0), true), pitm,
                     MakeBox("iprp", Cat({MakeBox("ipco", ipco), MakeBox("ipma", ipma, true)}))}),
                true);
    Bytes file = Cat({MakeBox("ftyp", ftyp), meta, MakeBox("mdat", Bytes(16, 0))});
    // Drops the tail but leaves the box sizes as written, so the remaining boxes claim more bytes
    // than the file has. A cut of 0 keeps the whole file.
    if (cut != 0) file.resize(cut);
    return file;
}

// The size a HEIF states for its primary picture, read before any decode
// so that a decode past the budget is refused before it allocates.
TEST(ImageHeader, HeifStatesItsPrimaryPicturesSize) {
    // A property without a size. Placed among the ispe boxes, it shifts which item each of them
    // belongs to.
    const Bytes colr = MakeBox("colr", {'n', 'c', 'l', 'x', 0, 1, 0, 1, 0, 1, 0});
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t width, height;
    };
    // The order of the properties decides the owner: the first two belong to item 1 and the rest
    // to item 2. In the second row item 1 therefore has 320 x 240, and the larger size of item 2
    // must not win. The largest size counts when no primary is named or the primary has none, and
    // 0 x 0 means that no size was found.
    const Case cases[] = {
        {"the primary's own", Heif(1, {Ispe(12000, 9000), colr, Ispe(320, 240)}), 12000, 9000},
        {"a large second item is not the picture",
         Heif(1, {colr, Ispe(320, 240), Ispe(16000, 16000)}), 320, 240},
        {"the primary is the second item", Heif(2, {colr, Ispe(320, 240), Ispe(4000, 3000)}), 4000,
         3000},
        {"no primary named: the largest", Heif(0, {Ispe(320, 240), colr, Ispe(16000, 16000)}),
         16000, 16000},
        {"the primary has no size: the largest", Heif(1, {colr, colr, Ispe(640, 480)}), 640, 480},
        {"no size at all", Heif(1, {colr}), 0, 0},
        {"cut inside the properties", Heif(1, {Ispe(12000, 9000)}, 60), 0, 0},
    };
    for (const Case& c : cases) {
        const ImageHeader h = ReadPictureHeader(c.bytes.data(), c.bytes.size(), "a.heic");
        // Holds for the cut file too, as its 60 bytes still contain the whole 24-byte ftyp box.
        EXPECT_EQ(h.format, ImageFormat::Heif) << c.what;
        EXPECT_EQ(h.width, c.width) << c.what;
        EXPECT_EQ(h.height, c.height) << c.what;
    }
}

}  // namespace
}  // namespace tp::test
