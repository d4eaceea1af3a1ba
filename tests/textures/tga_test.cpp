// Our own TGA reader (the Windows screensaver's) against GdkPixbuf's, which
// the Linux build shows: the same pixels within 1 per byte for every variant
// the fixtures write and for the bundled pictures; refusals, never a crash,
// for files cut short or naming what TGA does not define.
#include "textures/tga.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/textures/fixtures.h"
#include "textures/image_header.h"
#include "textures/resample.h"

namespace tp::test {
namespace {

// 256 MiB, far more than the pictures made here need, so a refusal under this budget comes from
// the file itself. The budget case below passes its own small limit instead.
constexpr uint64_t kBudget = uint64_t{256} << 20;

// GdkPixbuf's full-size decode of the bytes, as BGRA rows.
bool DecodeWithGdk(const std::vector<uint8_t>& bytes, Picture* out) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("tga", nullptr);
    if (loader == nullptr) return false;
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) != FALSE;
    // Close stands before the && so that it runs even when the write failed: a loader has to be
    // closed before its last reference goes. Either failure makes the whole decode count as
    // failed.
    ok = gdk_pixbuf_loader_close(loader, nullptr) != FALSE && ok;
    // The pixbuf is borrowed from the loader, so its pixels are copied out before the unref below.
    // After that the pointer is only compared with null, never followed.
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf != nullptr) {
        const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guint8* src = gdk_pixbuf_read_pixels(pixbuf);
        out->width = static_cast<uint32_t>(w);
        out->height = static_cast<uint32_t>(h);
        out->bgra.resize(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Rows are stepped by the rowstride, since GdkPixbuf may pad them: 37 pixels of 3
                // bytes make 111, which is not a multiple of four.
                const guint8* s = src + y * stride + x * channels;
                uint8_t* d = &out->bgra[(static_cast<size_t>(y) * w + x) * 4];
                // GdkPixbuf gives RGB or RGBA, so red and blue trade places here. A picture
                // without an alpha channel counts as opaque.
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = channels == 4 ? s[3] : 255;
            }
        }
    }
    g_object_unref(loader);
    return pixbuf != nullptr;
}

// The ASSERTs return from this helper alone, so a caller's loop goes on to its next file after a
// failure; the label tells which file it was.
void ExpectSamePixels(const std::vector<uint8_t>& bytes, const std::string& label) {
    Picture ours, theirs;
    ASSERT_TRUE(DecodeWithGdk(bytes, &theirs)) << label;
    ASSERT_TRUE(DecodeTga(bytes.data(), bytes.size(), kBudget, &ours)) << label;
    ASSERT_EQ(ours.width, theirs.width) << label;
    ASSERT_EQ(ours.height, theirs.height) << label;
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < ours.bgra.size(); ++i) {
        const int d = std::abs(ours.bgra[i] - theirs.bgra[i]);
        if (d > worst) worst = d, worstAt = i;
    }
    // Only the largest difference is reported, to keep a bad decode from printing thousands of
    // lines. Byte index 150, for example, is byte 2 (red) of pixel 37, the first pixel of the
    // second row in a picture 37 wide.
    EXPECT_LE(worst, 1) << label << ": byte " << worstAt % 4 << " of pixel " << worstAt / 4;
}

TEST(TgaReader, MatchesGdkPixbufOnEveryFixtureVariant) {
    const Image colour = QuarterMarks(37, 23);  // odd sizes: no row padding hides a slip
    const Image grey = Quadrants(37, 23, true);
    const struct {
        TgaKind kind;
        const char* name;
    } kinds[] = {{TgaKind::True24, "24-bit"},
                 {TgaKind::True32, "32-bit"},
                 {TgaKind::True16, "16-bit"},
                 {TgaKind::Paletted, "paletted"},
                 {TgaKind::Grey, "grey"}};
    for (const auto& k : kinds) {
        // Five kinds, packed or not, in both row orders, make 20 files. Nothing is compared with
        // the source image: the two decoders only have to agree with each other.
        for (bool rle : {false, true}) {
            for (bool topDown : {false, true}) {
                const Image& image = k.kind == TgaKind::Grey ? grey : colour;
                ExpectSamePixels(EncodeTga(image, k.kind, rle, topDown),
                                 std::string(k.name) + (rle ? " rle" : "") +
                                     (topDown ? " top-down" : " bottom-up"));
            }
        }
    }
}

TEST(TgaReader, MatchesGdkPixbufOnTheBundledPictures) {
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TIDEPOOL_SOURCE_PICTURES)) {
        if (entry.path().extension() != ".tga") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The stream buffer iterator hands over each byte as it is, where a formatted one would
        // skip bytes that look like white space. The empty braces become the end-of-stream
        // iterator.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        ExpectSamePixels(bytes, entry.path().filename().string());
        ++seen;
    }
    // Without this count a folder holding no .tga file would pass with nothing compared.
    EXPECT_GT(seen, 0);
}

TEST(TgaReader, RefusesWhatItCannotShowWhole) {
    const std::vector<uint8_t> plain = EncodeTga(Quadrants(16, 8), TgaKind::True24, false, false);
    const std::vector<uint8_t> rle = EncodeTga(Quadrants(16, 8), TgaKind::Paletted, true, false);
    Picture picture;
    // Every cut of the file short of its end.
    for (const auto* file : {&plain, &rle}) {
        // The longest cut lacks just the last byte, so the reader must need the file to its very
        // end. A fixture that wrote a trailer the reader ignores would break this loop. The
        // picture is shared by all the cuts and has to stay empty, which shows that a refusal
        // leaves no half-filled pixels behind.
        for (size_t cut = 0; cut < file->size(); ++cut) {
            EXPECT_FALSE(DecodeTga(file->data(), cut, kBudget, &picture)) << "cut at " << cut;
            EXPECT_TRUE(picture.bgra.empty());
        }
    }
    // Works on a copy, so each case differs from a readable file in one header byte: 2 is the
    // image type, 12 the low byte of the width, 16 the depth. The width is 16, whose high byte is
    // already 0, so clearing byte 12 makes it zero.
    const auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = plain;
        bytes[at] = value;
        return bytes;
    };
    // The last case leaves the file intact and offers 511 bytes, one less than the 16 * 8 * 4 =
    // 512 its BGRA pixels take.
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        uint64_t budget;
    } refused[] = {
        {"image type 4", changed(2, 4), kBudget},
        {"depth 12", changed(16, 12), kBudget},
        {"zero width", changed(12, 0), kBudget},
        {"over the memory budget", plain, 16 * 8 * 4 - 1},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(DecodeTga(r.bytes.data(), r.bytes.size(), r.budget, &picture)) << r.label;
    }
    // A palette index past the map's end.
    std::vector<uint8_t> mapped = EncodeTga(Quadrants(16, 8), TgaKind::Paletted, false, false);
    // Relies on the unpacked file ending in its last pixel's index, and on a map too short to have
    // an entry 200.
    mapped.back() = 200;
    EXPECT_FALSE(DecodeTga(mapped.data(), mapped.size(), kBudget, &picture));
}

// ---- scaling and turning ----

Picture FromImage(const Image& image) {
    Picture picture;
    picture.width = static_cast<uint32_t>(image.width);
    picture.height = static_cast<uint32_t>(image.height);
    for (const Rgba& p : image.pixels)
        picture.bgra.insert(picture.bgra.end(), {p.b, p.g, p.r, p.a});
    return picture;
}

TEST(Scaling, StretchesWholePicturesWithoutCroppingOrBleeding) {
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {3, 2}, {64, 48}, {256, 256}, {1000, 700}, {255, 513}};
    for (const auto& s : sizes) {
        const Image source =
            s.w >= 4 && s.h >= 4 ? Quadrants(s.w, s.h) : Solid(s.w, s.h, {10, 200, 30, 255});
        std::vector<uint8_t> out(256 * 256 * 4);
        ScalePicture(FromImage(source), 256, 256, out.data());
        // The middles of the four quarters, away from the seams where scaling may mix colours.
        // Each is compared with the source pixel at the same relative place: in 1000 x 700, output
        // (64, 64) belongs to (250, 175). Cropping or an offset would bring in another part of the
        // picture.
        const int centres[4][2] = {{64, 64}, {192, 64}, {64, 192}, {192, 192}};
        for (const auto& c : centres) {
            const Rgba want = source.at(c[0] * s.w / 256, c[1] * s.h / 256);
            const Rgba got = SlotPixel(out.data(), c[0], c[1]);
            EXPECT_NEAR(got.r, want.r, 1) << s.w << "x" << s.h;
            EXPECT_NEAR(got.g, want.g, 1) << s.w << "x" << s.h;
            EXPECT_NEAR(got.b, want.b, 1) << s.w << "x" << s.h;
        }
    }
    // The same size is the same bytes.
    const Picture same = FromImage(QuarterMarks(256, 256));
    std::vector<uint8_t> out(256 * 256 * 4);
    ScalePicture(same, 256, 256, out.data());
    // No tolerance here: a filter that rounds or softens at a scale of one would fail.
    EXPECT_EQ(out, same.bgra);
}

TEST(Scaling, ShrinkingAveragesTheArea) {
    // A one-pixel checker shrunk by any factor is its mean grey, not aliased
    // stripes.
    Picture checker;
    checker.width = 1024, checker.height = 768;
    for (uint32_t y = 0; y < checker.height; ++y)
        for (uint32_t x = 0; x < checker.width; ++x) {
            const uint8_t v = (x + y) % 2 ? 255 : 0;
            checker.bgra.insert(checker.bgra.end(), {v, v, v, 255});
        }
    std::vector<uint8_t> out(256 * 256 * 4);
    ScalePicture(checker, 256, 256, out.data());
    // Each output pixel covers 4 x 3 source pixels, six white and six black, so the mean is 127.5
    // and either rounding passes. Picking single source pixels would give 0 or 255. Blue alone is
    // read, as the three colours are equal.
    for (size_t i = 0; i < out.size(); i += 4) ASSERT_NEAR(out[i], 128, 1) << "pixel " << i / 4;
}

TEST(Orientation, EveryTagShowsTheTopLeftCornerWhereItBelongs) {
    // Where the stored top-left pixel shows for each tag.
    const struct {
        int tag, x, y;
    } where[] = {{1, 0, 0}, {2, 3, 0}, {3, 3, 3}, {4, 0, 3},
                 {5, 0, 0}, {6, 3, 0}, {7, 3, 3}, {8, 0, 3}};
    for (const auto& w : where) {
        std::vector<uint8_t> pixels(4 * 4 * 4, 0);
        // The two marks sit in different bytes of their pixels, so neither can be taken for the
        // other after the move.
        pixels[0] = 255;                    // top-left
        pixels[(0 * 4 + 1) * 4 + 1] = 255;  // its right neighbour: tells a mirror from a turn
        OrientSquare(pixels.data(), 4, w.tag);
        EXPECT_EQ(pixels[(w.y * 4 + w.x) * 4], 255) << "tag " << w.tag;
        // The neighbour keeps beside the corner: along the row for 1-4, the column for 5-8.
        const bool turned = w.tag >= 5;
        // Tags t and t + 4 put the corner in the same place, so only the neighbour tells them
        // apart. It lies one step inwards, at 1 from edge 0 or at 2 from edge 3. For tag 6 the
        // corner is at (3, 0) and the neighbour at (3, 1); for tag 2 it is at (2, 0).
        const int nx = turned ? w.x : (w.x == 0 ? 1 : 2);
        const int ny = turned ? (w.y == 0 ? 1 : 2) : w.y;
        EXPECT_EQ(pixels[(ny * 4 + nx) * 4 + 1], 255) << "tag " << w.tag;
    }
}

// A TIFF header and one directory holding one entry, in either byte order.
std::vector<uint8_t> TiffWithTag(bool little, uint16_t tag, uint16_t type, uint16_t value) {
    // Header (order, 42, directory at 8), one entry (tag, type, count 1,
    // the value), no next directory; as 16-bit words.
    const uint16_t words[] = {0,
                              42,
                              static_cast<uint16_t>(little ? 8 : 0),
                              static_cast<uint16_t>(little ? 0 : 8),
                              1,
                              tag,
                              type,
                              static_cast<uint16_t>(little ? 1 : 0),
                              static_cast<uint16_t>(little ? 0 : 1),
                              value,
                              0,
                              0,
                              0};
    // The 13 words make 26 bytes: 8 of header, 2 of entry count, 12 of entry and 4 for the next
    // directory. The 32-bit offset and count are split in two words whose order depends on the
    // byte order. A 16-bit value fills the first half of its four-byte field in both orders, so it
    // needs no such swap.
    std::vector<uint8_t> b;
    b.reserve(sizeof(words));
    for (const uint16_t w : words) {
        b.push_back(static_cast<uint8_t>(little ? w & 0xFF : w >> 8));
        b.push_back(static_cast<uint8_t>(little ? w >> 8 : w & 0xFF));
    }
    // Overwrites the placeholder first word with the byte-order mark, II or MM.
    b[0] = b[1] = little ? 'I' : 'M';
    return b;
}

TEST(Orientation, ReadFromTiffsOwnDirectoryInEitherByteOrder) {
    for (bool little : {true, false}) {
        for (int v = 1; v <= 8; ++v) {
            const auto tiff = TiffWithTag(little, 0x0112, 3, static_cast<uint16_t>(v));
            EXPECT_EQ(TiffOrientation(tiff.data(), tiff.size()), v) << little;
        }
        // Each of these breaks one condition and keeps the others: the tag, the range 1 to 8, or
        // the type (4 is a 32-bit value, orientation is a 16-bit one). The answer for all of them
        // is 0, meaning no orientation.
        const auto other = TiffWithTag(little, 0x0100, 3, 6);  // the width, not the orientation
        const auto out = TiffWithTag(little, 0x0112, 3, 9);    // no such orientation
        const auto wrongType = TiffWithTag(little, 0x0112, 4, 6);
        for (const auto* t : {&other, &out, &wrongType})
            EXPECT_EQ(TiffOrientation(t->data(), t->size()), 0);
        const auto whole = TiffWithTag(little, 0x0112, 3, 6);
        // Stops four bytes early because those hold only the next directory's offset, which the
        // orientation does not depend on. The cuts of 0 to 21 bytes all end inside the header, the
        // count or the entry.
        for (size_t cut = 0; cut < whole.size() - 4; ++cut)
            EXPECT_EQ(TiffOrientation(whole.data(), cut), 0) << "cut at " << cut;
    }
}

}  // namespace
}  // namespace tp::test
