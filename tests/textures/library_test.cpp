// The picture library: what the walk lists and in which order, the picks
// (the module's own where the folder is the module's, every entry reachable
// past 32,768, pictures that fail skipped), the formats through the library
// path, and the walk on its thread.
#include "textures/library.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "shell/state.h"
#include "tests/support/fake_device.h"
#include "tests/support/scripted_platform.h"
#include "tests/textures/fixtures.h"
#include "textures/catalogue.h"
#include "textures/cycle.h"
#include "textures/decode_ahead.h"
#include "textures/loader.h"
#include "textures/picture_source.h"
#include "tidepool/embed.h"

namespace tp::test {
namespace {

namespace fs = std::filesystem;

// The walk's listing of `folder`, below it, with "*" marking the module's.
std::vector<std::string> Listing(const std::string& folder) {
    LibraryWalk walk(folder.c_str());
    walk.Wait();
    std::vector<std::string> out;
    for (uint32_t i = 0; i < walk.size(); ++i) {
        std::string path = walk.path(i);
        EXPECT_EQ(path.compare(0, folder.size() + 1, folder + "/"), 0) << path;
        std::string shown(walk.moduleShows(i) ? 1 : 0, '*');
        shown.append(path, folder.size() + 1);
        out.push_back(shown);
    }
    return out;
}

void Make(const fs::path& root, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const fs::path path = root / name;
        if (name.back() == '/') {
            fs::create_directories(path);
            continue;
        }
        fs::create_directories(path.parent_path());
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fclose(file);
    }
}

TEST(LibraryWalk, ListsTheModulesEntriesFirstThenTheRestByName) {
    const struct {
        const char* label;
        std::vector<std::string> tree;
        std::vector<std::string> listed;
    } table[] = {
        {"the module's folder: its catalogue exactly",
         {"c.jpg", "a.tga", "b.bmp", "IMG.JPG"},
         {"*c.jpg", "*IMG.JPG", "*b.bmp", "*a.tga"}},
        {"a photo library",
         {"b.jpg", ".hidden.jpg", "x.png", "A.JPEG", "notes.txt", "sub/z.jpg", "sub/a.png",
          "sub/deeper/q.gif", "sub/.thumbnails/t.jpg", "a_sub/k.webp", "d.jpg/in.jpg",
          "2023/trip/IMG_1.HEIC", "2023/shot.avif", "x.tif", "y.TIFF", "z.jpe", "icon.ico",
          "v.svg"},
         {"*b.jpg", "A.JPEG", "x.png", "x.tif", "y.TIFF", "z.jpe", "2023/shot.avif",
          "2023/trip/IMG_1.HEIC", "a_sub/k.webp", "d.jpg/in.jpg", "sub/a.png", "sub/z.jpg",
          "sub/deeper/q.gif"}},
        {"only folders at the top", {"2021/a.jpg", "2022/b.jpg"}, {"2021/a.jpg", "2022/b.jpg"}},
        {"nothing", {"empty/"}, {}},
    };
    for (const auto& row : table) {
        ScratchFolder scratch;
        Make(scratch.path(), row.tree);
        EXPECT_EQ(Listing(scratch.path().string()), row.listed) << row.label;
    }
}

std::vector<uint8_t> EncodePng(const Image& image, int colourType, int depth);

// ---- picks ----

// A library over `folder` in textures, as a start makes it.
class LibraryPickTest : public ::testing::Test {
  protected:
    void TearDown() override {
        EndDecodeAhead(textures.decodeAhead);  // frees the worker's record too
        FreeLibrary(&textures.library);
        FreeSlots(textures.slots);
    }
    void Begin(const std::string& folder) {
        textures.slots.platform = &platform.platform;
        ScanImageFolder(textures.slots, folder.c_str());
        ASSERT_TRUE(BeginLibrary(&textures.library, platform.platform, &textures.slots,
                                 folder.c_str(), false));
    }
    // The frame at smoothed time t.
    void At(float t) { AdvanceImageCycle(textures, nullptr, tunables, t); }

    ScriptedPlatform platform;
    TextureState textures;
    Tunables tunables;
};

// The decode-ahead decodes what PeekPicture names: for each source it must be
// the picture the next DrawPicture gives, a library's entries known bad
// passed over as the pick's redraws pass them, or every prefetch is wasted.
TEST_F(LibraryPickTest, EachSourcePeeksThePictureItsNextDrawGives) {
    ScratchFolder scratch;
    for (const char* name : {"a.jpg", "b.jpg", "c.png"}) scratch.Write(name, std::string("x"));
    Begin(scratch.path().string());  // catalogue: b.jpg, a.jpg; library: then c.png
    LibraryEntryAt(*textures.library, 1).flags |= kEntryBad;
    const struct {
        const char* label;
        PictureLibrary* library;
        std::deque<int> script;
        int bad;  // draws of bad entries before the picture
    } table[] = {
        {"catalogue", nullptr, {1}, 0},
        {"library", textures.library, {2}, 0},
        {"library past a bad entry", textures.library, {1, 0}, 1},
    };
    for (const auto& row : table) {
        PictureSource source{&textures.slots, row.library};
        platform.script = row.script;
        char peeked[kLibraryMaxPath], drawn[kLibraryMaxPath];
        ASSERT_TRUE(PeekPicture(source, peeked, sizeof(peeked))) << row.label;
        uint32_t entry = 0;
        for (int i = 0; i < row.bad; ++i)
            EXPECT_EQ(DrawPicture(source, drawn, sizeof(drawn), &entry), Drawn::Bad) << row.label;
        ASSERT_EQ(DrawPicture(source, drawn, sizeof(drawn), &entry), Drawn::Picture) << row.label;
        EXPECT_STREQ(peeked, drawn) << row.label;
        EXPECT_TRUE(platform.script.empty()) << row.label;
    }
    // A path that does not fit is not drawn as a picture, and a library marks it.
    PictureSource library{&textures.slots, textures.library};
    platform.script = {0};
    char tiny[4];
    uint32_t entry = 0;
    EXPECT_EQ(DrawPicture(library, tiny, sizeof(tiny), &entry), Drawn::Bad);
    EXPECT_NE(LibraryEntryAt(*textures.library, entry).flags & kEntryBad, 0);
}

TEST_F(LibraryPickTest, PicturesThatFailAreMarkedAndDrawnPast) {
    ScratchFolder scratch;
    scratch.Write("a.jpg", std::string("not a picture"));
    scratch.Write("b.jpg", EncodeJpeg(Solid(64, 64, {250, 0, 0, 255}), JpegKind::Baseline));
    Begin(scratch.path().string());  // b.jpg is entry 0, a.jpg entry 1

    platform.script = {1, 0};  // a.jpg fails, then b.jpg
    At(0);
    EXPECT_EQ(platform.draws, 2);
    EXPECT_NEAR(SlotPixel(textures.slots.pixels[0], 10, 10).r, 250, 8);
    EXPECT_NE(LibraryEntryAt(*textures.library, 1).flags & kEntryBad, 0);

    // At the fade: a.jpg is known bad, so it costs a draw but no decode.
    platform.script = {1, 1, 0};
    At(20.5f);
    EXPECT_EQ(platform.draws, 5);
    EXPECT_NEAR(SlotPixel(textures.slots.pixels[1], 10, 10).r, 250, 8);
}

TEST_F(LibraryPickTest, WhenNothingDecodesItKeepsThePictureOnShow) {
    ScratchFolder scratch;
    scratch.Write("good.jpg", EncodeJpeg(Solid(64, 64, {0, 0, 250, 255}), JpegKind::Baseline));
    scratch.Write("bad.jpg", std::string("x"));
    Begin(scratch.path().string());  // good.jpg 0, bad.jpg 1
    platform.script = {0};
    At(0);
    // Every draw of the fade lands on bad.jpg: 1 + 8 draws, then the
    // incoming picture is the one on show.
    platform.script = std::deque<int>(1 + kLibraryRedraws, 1);
    platform.script.push_back(0);
    At(20.5f);
    EXPECT_EQ(platform.draws, 1 + 1 + kLibraryRedraws);
    EXPECT_EQ(platform.script.size(), 1u);
    EXPECT_EQ(std::memcmp(textures.slots.pixels[1], textures.slots.pixels[2], kSlotBytes), 0);
}

// Until a picture shows, every entry the first pick did not try is tried at
// once, in the library's order and without drawing: a good picture behind
// broken ones shows in the first frame, and a library of broken files is
// known to show nothing (every entry marked) before any fade.
TEST_F(LibraryPickTest, UntilAPictureShowsEveryUntriedEntryIsTriedAtOnce) {
    struct Row {
        const char* label;
        bool good;  // the subfolder's picture decodes
    };
    for (const Row& row : {Row{"a good picture below", true}, Row{"broken all through", false}}) {
        SCOPED_TRACE(row.label);
        ScratchFolder scratch;
        for (const char* name : {"a.jpg", "b.jpg", "c.png", "d.bmp", "e.tga"})
            scratch.Write(name, std::string("not a picture"));
        fs::create_directories(scratch.path() / "sub");
        scratch.Write("sub/z.jpg",
                      row.good ? EncodeJpeg(Solid(32, 32, {0, 240, 0, 255}), JpegKind::Baseline)
                               : std::vector<uint8_t>(64, 0x01));
        Begin(scratch.path().string());
        platform.draws = 0;
        platform.script = std::deque<int>(1 + kLibraryRedraws, 0);  // the first pick: a.jpg only
        At(0);
        EXPECT_EQ(platform.draws, 1 + kLibraryRedraws);  // the tries drew nothing
        PictureLibrary& lib = *textures.library;
        ASSERT_EQ(lib.visible, 6u);
        uint32_t bad = 0;
        for (uint32_t i = 0; i < lib.visible; ++i)
            bad += (LibraryEntryAt(lib, i).flags & kEntryBad) != 0;
        EXPECT_EQ(bad, row.good ? 5u : 6u);
        EXPECT_EQ(lib.shown, row.good ? 1u : 0u);
        if (row.good) {
            EXPECT_NEAR(SlotPixel(textures.slots.pixels[0], 5, 5).g, 240, 8);
        }
        // Past the picture time: nothing shown yet means no fade, and no draw.
        At(21.0f);
        EXPECT_EQ(textures.cycle.fadeSwapped, row.good);
        if (!row.good) {
            EXPECT_EQ(platform.draws, 1 + kLibraryRedraws);
        }
        TearDown();
        textures = TextureState{};
    }
}

TEST_F(LibraryPickTest, AnEmptyLibraryDrawsNothingAndShowsBlackAsTheModule) {
    ScratchFolder scratch;
    Begin(scratch.path().string());
    At(0);
    EXPECT_EQ(platform.draws, 0);
    EXPECT_EQ(textures.slots.pixels[0], nullptr);
    At(20.5f);
    EXPECT_EQ(platform.draws, 0);
    ASSERT_NE(textures.slots.pixels[1], nullptr);
    EXPECT_EQ(SlotPixel(textures.slots.pixels[1], 0, 0).a, 0);
}

// A reader that lists `count` pictures in a folder that is not there.
struct ManyNames {
    static inline int count = 0;
    static inline int next = 0;
    static inline char name[32];
    static FolderHandle Open(const char*, FolderInfo* info) {
        next = 0;
        info->device = 1;
        info->inode = 2;
        return 1;
    }
    static int Read(FolderHandle, FolderEntry* out) {
        if (next >= count) return 0;
        std::snprintf(name, sizeof(name), "p%05d.png", next++);
        out->name = name;
        out->kind = FolderEntryKind::File;
        return 1;
    }
    static void Close(FolderHandle) {}
};

TEST_F(LibraryPickTest, PastTheFifteenBitDrawEveryEntryIsReachable) {
    ManyNames::count = 40000;
    platform.platform.openFolder = ManyNames::Open;
    platform.platform.readFolder = ManyNames::Read;
    platform.platform.closeFolder = ManyNames::Close;
    // One of them real, for the prefetch below; the rest are never opened.
    ScratchFolder scratch;
    scratch.Write("p32773.png", EncodePng(Solid(8, 8, {9, 9, 9, 255}), PNG_COLOR_TYPE_RGB, 8));
    Begin(scratch.path().string());
    PictureLibrary& lib = *textures.library;
    ASSERT_EQ(lib.visible, 40000u);
    const struct {
        int r1, r2;
        uint32_t index;
    } table[] = {
        {0, 0, 0}, {0, 32767, 32767}, {1, 7231, 39999}, {1, 5, 32773}, {32767, 32767, 21823}};
    char path[kLibraryMaxPath];
    for (const auto& row : table) {
        platform.script = {row.r1, row.r2};
        int used = 0;
        EXPECT_EQ(PeekLibraryIndex(lib, 0, &used), row.index);
        EXPECT_EQ(used, 2);
        EXPECT_EQ(DrawLibraryIndex(lib), row.index);
        EXPECT_TRUE(platform.script.empty());
        ASSERT_TRUE(FormLibraryPath(lib, row.index, path, sizeof(path)));
        char want[32];
        std::snprintf(want, sizeof(want), "/p%05u.png", row.index);
        EXPECT_TRUE(std::string(path).ends_with(want)) << path;
    }
    // The prefetch predicts the two-draw pick: it serves the pick. (A file
    // changed in the last 100 ms never counts as unchanged: let it age.)
    if (!DecodeAheadEnabled()) GTEST_SKIP() << "decoding ahead is off";
    usleep(150000);
    const DecodeAheadCounts before = GetDecodeAheadCounts(textures.decodeAhead);
    platform.script = {1, 5};
    StartPicks(textures);
    At(0);
    EXPECT_EQ(GetDecodeAheadCounts(textures.decodeAhead).used, before.used + 1);
}

// ---- formats ----

// An 8-bit (or 16-bit) PNG of the image, in one of libpng's colour types.
std::vector<uint8_t> EncodePng(const Image& image, int colourType, int depth) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, image.width, image.height, depth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        for (const Rgba& p : image.pixels) {
            bool known = false;
            for (const png_color& c : palette)
                known = known || (c.red == p.r && c.green == p.g && c.blue == p.b);
            if (!known) palette.push_back(png_color{p.r, p.g, p.b});
        }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    png_write_info(png, info);
    const int channels = colourType == PNG_COLOR_TYPE_RGBA  ? 4
                         : colourType == PNG_COLOR_TYPE_RGB ? 3
                                                            : 1;
    const int bytes = depth / 8;
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * channels * bytes);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.at(x, y);
            uint8_t values[4] = {p.r, p.g, p.b, p.a};
            if (colourType == PNG_COLOR_TYPE_GRAY) values[0] = p.r;
            if (colourType == PNG_COLOR_TYPE_PALETTE) {
                for (size_t i = 0; i < palette.size(); ++i) {
                    if (palette[i].red == p.r && palette[i].green == p.g && palette[i].blue == p.b)
                        values[0] = static_cast<uint8_t>(i);
                }
            }
            for (int c = 0; c < channels; ++c) {
                for (int b = 0; b < bytes; ++b)
                    row[(static_cast<size_t>(x) * channels + c) * bytes + b] = values[c];
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A GIF of up to 128 colours, LZW-coded with a clear code before every pixel,
// so that every code stays 8 bits wide.
std::vector<uint8_t> EncodeGif(const Image& image) {
    std::vector<Rgba> palette;
    std::vector<uint8_t> indices;
    for (const Rgba& p : image.pixels) {
        size_t i = 0;
        while (i < palette.size() && std::memcmp(&palette[i], &p, 3) != 0) ++i;
        if (i == palette.size()) palette.push_back(p);
        indices.push_back(static_cast<uint8_t>(i));
    }
    palette.resize(128, Rgba{0, 0, 0, 255});
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    const auto le16 = [&](int v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    le16(image.width);
    le16(image.height);
    out.insert(out.end(), {0xF6, 0, 0});  // global table of 128 colours
    for (const Rgba& c : palette) out.insert(out.end(), {c.r, c.g, c.b});
    out.push_back(0x2C);
    le16(0);
    le16(0);
    le16(image.width);
    le16(image.height);
    out.push_back(0);
    out.push_back(7);  // minimum code size: clear 128, end 129, 8-bit codes
    std::vector<uint8_t> codes;
    for (uint8_t index : indices) codes.insert(codes.end(), {128, index});
    codes.push_back(129);
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, codes.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), codes.begin() + static_cast<long>(at),
                   codes.begin() + static_cast<long>(at + n));
    }
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

// An uncompressed 8-bit RGB TIFF in one strip, with an orientation tag.
std::vector<uint8_t> EncodeTiff(const Image& image, int orientation) {
    std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    const auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    constexpr uint32_t kEntries = 10, kBits = 8 + 2 + kEntries * 12 + 4, kPixels = kBits + 6;
    const uint32_t w = static_cast<uint32_t>(image.width), h = static_cast<uint32_t>(image.height);
    const uint32_t entries[kEntries][4] = {{256, 4, 1, w},
                                           {257, 4, 1, h},
                                           {258, 3, 3, kBits},
                                           {259, 3, 1, 1},
                                           {262, 3, 1, 2},
                                           {273, 4, 1, kPixels},
                                           {274, 3, 1, static_cast<uint32_t>(orientation)},
                                           {277, 3, 1, 3},
                                           {278, 4, 1, h},
                                           {279, 4, 1, w * h * 3}};
    u16(kEntries);
    for (const auto& e : entries) {
        u16(e[0]);
        u16(e[1]);
        u32(e[2]);
        u32(e[3]);  // a SHORT value sits in the low half, as little-endian files keep it
    }
    u32(0);
    u16(8), u16(8), u16(8);
    for (const Rgba& p : image.pixels) out.insert(out.end(), {p.r, p.g, p.b});
    return out;
}

// Through GdkPixbuf's own writer for `type`; empty when it has none.
std::vector<uint8_t> SaveWithPixbuf(const Image& image, const char* type) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        guint8* row = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf);
        std::memcpy(row, &image.pixels[static_cast<size_t>(y) * image.width], image.width * 4u);
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    std::vector<uint8_t> out;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, nullptr)) {
        out.assign(buffer, buffer + size);
        g_free(buffer);
    }
    g_clear_error(&error);
    g_object_unref(pixbuf);
    return out;
}

// HEIF through libheif's own encoder, since its pixbuf loader cannot save;
// empty where heif-enc is not installed.
std::vector<uint8_t> EncodeHeif(const Image& image) {
    if (access("/usr/bin/heif-enc", X_OK) != 0) return {};
    const ScratchFolder scratch;
    const std::string png = scratch.Write("in.png", EncodePng(image, PNG_COLOR_TYPE_RGB, 8));
    const std::string heic = (scratch.path() / "out.heic").string();
    const std::string command =
        "/usr/bin/heif-enc -q 95 '" + png + "' -o '" + heic + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(heic, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool HasLoader(const char* name) {
    GSList* formats = gdk_pixbuf_get_formats();
    bool found = false;
    for (GSList* f = formats; f != nullptr; f = f->next) {
        gchar* formatName = gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(f->data));
        found = found || std::strcmp(formatName, name) == 0;
        g_free(formatName);
    }
    g_slist_free(formats);
    return found;
}

// Where stored point (x, y) of a picture shows, turned as orientation o says.
void Turn(int o, double x, double y, double* sx, double* sy) {
    switch (o) {
        case 2:
            *sx = 1 - x, *sy = y;
            break;
        case 3:
            *sx = 1 - x, *sy = 1 - y;
            break;
        case 4:
            *sx = x, *sy = 1 - y;
            break;
        case 5:
            *sx = y, *sy = x;
            break;
        case 6:
            *sx = 1 - y, *sy = x;
            break;
        case 7:
            *sx = 1 - y, *sy = 1 - x;
            break;
        case 8:
            *sx = y, *sy = 1 - x;
            break;
        default:
            *sx = x, *sy = y;
            break;
    }
}

// The four quadrants of `shown` at their centres, upright.
void ExpectQuadrants(const uint8_t* slot, const Image& stored, int orientation, int tolerance,
                     const std::string& label) {
    for (double x : {0.25, 0.75}) {
        for (double y : {0.25, 0.75}) {
            double sx = 0, sy = 0;
            Turn(orientation, x, y, &sx, &sy);
            const Rgba want =
                stored.at(static_cast<int>(x * stored.width), static_cast<int>(y * stored.height));
            const Rgba got =
                SlotPixel(slot, static_cast<int>(sx * 256), static_cast<int>(sy * 256));
            EXPECT_NEAR(got.r, want.r, tolerance) << label << " at " << x << "," << y;
            EXPECT_NEAR(got.g, want.g, tolerance) << label << " at " << x << "," << y;
            EXPECT_NEAR(got.b, want.b, tolerance) << label << " at " << x << "," << y;
            EXPECT_EQ(got.a, 255) << label;
        }
    }
}

TEST(LibraryFormats, EachFormatShowsItsTrueColoursUpright) {
    const Image colour = Quadrants(64, 64);
    const Image grey = Quadrants(64, 64, true);
    // Half-transparent red over black is dark red.
    Image faded = Solid(64, 64, {255, 0, 0, 128});
    ScratchFolder folder;
    struct Row {
        std::string label;
        std::vector<uint8_t> bytes;
        const Image* stored;
        int orientation;
        int tolerance;
        const char* loader;  // the loader it needs
    };
    std::vector<Row> table = {
        {"png rgb", EncodePng(colour, PNG_COLOR_TYPE_RGB, 8), &colour, 1, 2, "png"},
        {"png 16-bit", EncodePng(colour, PNG_COLOR_TYPE_RGB, 16), &colour, 1, 2, "png"},
        {"png grey", EncodePng(grey, PNG_COLOR_TYPE_GRAY, 8), &grey, 1, 2, "png"},
        {"png palette", EncodePng(colour, PNG_COLOR_TYPE_PALETTE, 8), &colour, 1, 2, "png"},
        {"gif", EncodeGif(colour), &colour, 1, 2, "gif"},
        {"tiff", SaveWithPixbuf(colour, "tiff"), &colour, 1, 2, "tiff"},
        {"webp", SaveWithPixbuf(colour, "webp"), &colour, 1, 40, "webp"},
        {"avif", SaveWithPixbuf(colour, "avif"), &colour, 1, 40, "avif"},
        {"heif", EncodeHeif(colour), &colour, 1, 40, "heif/avif"},
        {"jpeg cmyk", EncodeJpeg(colour, JpegKind::Cmyk), &colour, 1, 24, "jpeg"},
    };
    for (int o = 1; o <= 8; ++o) {
        table.push_back({"jpeg orientation " + std::to_string(o),
                         WithExifOrientation(EncodeJpeg(colour, JpegKind::Baseline), o), &colour, o,
                         24, "jpeg"});
    }
    for (int o = 1; o <= 8; ++o) {
        table.push_back({"tiff orientation " + std::to_string(o), EncodeTiff(colour, o), &colour, o,
                         2, "tiff"});
    }
    const Image overBlack = Solid(64, 64, {128, 0, 0, 255});
    table.push_back({"png alpha over black", EncodePng(faded, PNG_COLOR_TYPE_RGBA, 8), &overBlack,
                     1, 2, "png"});
    std::vector<std::string> skipped;
    for (const Row& row : table) {
        if (!HasLoader(row.loader) || row.bytes.empty()) {
            skipped.push_back(row.label +
                              (HasLoader(row.loader) ? " (no writer)" : " (no loader)"));
            continue;
        }
        // A name that says another format: the content picks the loader.
        const std::string path = folder.Write("fixture.jpg", row.bytes);
        TextureSlots slots;
        DecodeAhead none;
        ASSERT_TRUE(LoadPickedImage(none, slots, nullptr, path.c_str(), true, 0)) << row.label;
        ExpectQuadrants(slots.pixels[0], *row.stored, row.orientation, row.tolerance, row.label);
        const PictureCheck check = CheckPicture(path.c_str());
        EXPECT_TRUE(check.decodes) << row.label << ": " << check.reason;
        EXPECT_EQ(check.shownWidth, 64u) << row.label;
        FreeSlots(slots);
    }
    for (const std::string& label : skipped) std::printf("skipped: %s\n", label.c_str());
}

TEST(LibraryFormats, CutShortOrTooBigIsSkippedWithAReason) {
    const Image photo = Quadrants(128, 96);
    const std::vector<uint8_t> jpeg = EncodeJpeg(photo, JpegKind::Baseline);
    const std::vector<uint8_t> png = EncodePng(photo, PNG_COLOR_TYPE_RGB, 8);
    // A PNG that claims 100,000 x 100,000 pixels in a few bytes.
    std::vector<uint8_t> bomb = EncodePng(Solid(8, 8, {1, 2, 3, 255}), PNG_COLOR_TYPE_RGB, 8);
    for (int at : {16, 20}) {
        bomb[at] = 0, bomb[at + 1] = 1, bomb[at + 2] = 0x86, bomb[at + 3] = 0xA0;
    }
    std::vector<uint8_t> withVideo = jpeg;  // a phone's motion photo: data after the end marker
    withVideo.insert(withVideo.end(), 5000, 0x42);
    ScratchFolder folder;
    struct Row {
        const char* label;
        std::vector<uint8_t> bytes;
        bool decodes;
        const char* reason;
    };
    std::vector<Row> table = {
        {"jpeg cut in half", {jpeg.begin(), jpeg.begin() + jpeg.size() / 2}, false, nullptr},
        {"jpeg without its end marker",
         {jpeg.begin(), jpeg.end() - 2},
         false,
         "decodes, but the file ends early"},
        {"jpeg with data after its end", withVideo, true, ""},
        {"png cut short", {png.begin(), png.begin() + png.size() - 20}, false, nullptr},
        {"decompression-bomb png", bomb, false, "too large to decode"},
        {"text", {'h', 'i', '\n'}, false, "not a picture format Tidepool reads"},
        {"empty", {}, false, "empty file"},
    };
    // HEIF and AVIF whose image boxes claim more than the budget allows:
    // refused, from the container's size alone, before the loader decodes
    // anything (a 16,000-square AVIF used to reach 1.6 GB first). The
    // pictures themselves are 128 x 96, and the blanked one's coded data is
    // zeros, so only a refusal before the decode says "too large". Left out
    // where heif-enc or the AVIF saver is not installed.
    const auto claiming = [](std::vector<uint8_t> bytes, uint32_t side, bool blankMedia) {
        static constexpr char kIspe[] = "ispe", kMdat[] = "mdat";
        for (auto at = bytes.begin();
             (at = std::search(at, bytes.end(), kIspe, kIspe + 4)) != bytes.end(); at += 4) {
            if (bytes.end() - at < 12) break;
            for (int field : {8, 12})  // after the box's version and flags: width, height
                for (int i = 0; i < 4; ++i) at[field + i] = uint8_t(side >> (24 - 8 * i));
        }
        const auto mdat = std::search(bytes.begin(), bytes.end(), kMdat, kMdat + 4);
        if (blankMedia && mdat != bytes.end()) std::fill(mdat + 4, bytes.end(), 0);
        return bytes;
    };
    const std::vector<uint8_t> heif = EncodeHeif(photo);
    const std::vector<uint8_t> avif = SaveWithPixbuf(photo, "avif");
    if (!heif.empty()) {
        table.push_back({"heif claiming 60,000 square", claiming(heif, 60000, false), false,
                         "too large to decode"});
        table.push_back({"heif claiming 12,000 square", claiming(heif, 12000, false), false,
                         "too large to decode"});
        table.push_back({"blanked heif claiming 12,000 square", claiming(heif, 12000, true), false,
                         "too large to decode"});
    }
    if (!avif.empty()) {
        table.push_back({"blanked avif claiming 16,000 square", claiming(avif, 16000, true), false,
                         "too large to decode"});
    }
    for (const auto& row : table) {
        const std::string path = folder.Write("p.png", row.bytes);
        const PictureCheck check = CheckPicture(path.c_str());
        EXPECT_EQ(check.decodes, row.decodes) << row.label;
        if (row.reason != nullptr) {
            EXPECT_STREQ(check.reason, row.reason) << row.label;
        }
        TextureSlots slots;
        DecodeAhead none;
        EXPECT_EQ(LoadPickedImage(none, slots, nullptr, path.c_str(), true, 0), row.decodes)
            << row.label;
        FreeSlots(slots);
    }
}

// ---- the walk on its thread ----

// The native platform with its folder reads going through Reader.
template <class Reader>
Platform ReadingThrough() {
    Reader::native = NativePlatform();
    Platform platform = NativePlatform();
    platform.readFolder = Reader::Read;
    return platform;
}

// A library session over the scratch folder, started and past its first
// frame.
struct LibraryRun {
    LibraryRun(const ScratchFolder& scratch, const Platform& platform)
        : session(Tunables{}, platform), dir(scratch.path().string()) {
        session.UseLibrary(true);
    }
    void Start() {
        HostProperties properties{};
        properties.device = static_cast<Device*>(&device);
        properties.viewWidth = 64;
        properties.viewHeight = 48;
        properties.addonDirectory = dir.c_str();
        ASSERT_EQ(session.Create(properties), 0);
        ASSERT_EQ(session.Begin(), 1);
        session.Render();
    }
    FakeDevice device;
    Session session;
    std::string dir;
};

// The native reader, slowed down below the top level.
struct SlowReader {
    static inline Platform native;
    static inline std::atomic<int> reads{0};
    static int Read(FolderHandle handle, FolderEntry* out) {
        const int got = native.readFolder(handle, out);
        if (got == 1 && std::strncmp(out->name, "slow", 4) == 0) {
            reads.fetch_add(1);
            usleep(2000);
        }
        return got;
    }
};

TEST(LibraryBackground, TheFirstFrameComesBeforeTheWalkEndsAndStopEndsIt) {
    ScratchFolder scratch;
    const fs::path pictures = scratch.path() / "resources/textures";
    fs::create_directories(pictures / "sub");
    scratch.Write("resources/textures/top.jpg",
                  EncodeJpeg(Solid(32, 32, {200, 10, 10, 255}), JpegKind::Baseline));
    // 2,000 entries at 2 ms each: a walk of four seconds.
    for (int i = 0; i < 2000; ++i) {
        FILE* f =
            std::fopen((pictures / "sub" / ("slow" + std::to_string(i) + ".jpg")).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    LibraryRun run(scratch, ReadingThrough<SlowReader>());
    ASSERT_NO_FATAL_FAILURE(run.Start());
    Session& session = run.session;
    const Session::LibraryStats first = session.libraryStats();
    EXPECT_TRUE(first.firstPickMade);
    EXPECT_EQ(first.entriesAtFirstPick, 1u);  // top.jpg alone
    EXPECT_FALSE(first.walkDone);
    session.Stop();
    session.WaitForLibrary();  // Stop itself waits 30 ms at most
    const Session::LibraryStats stopped = session.libraryStats();
    EXPECT_TRUE(stopped.walkDone);
    EXPECT_LT(SlowReader::reads.load(), 2000);  // it ended the walk, not the walk itself
}

// Pictures only in subfolders: the first frame finds none yet, and the
// first one the walk publishes is shown then, not at the first fade.
TEST(LibraryBackground, PicturesOnlyInSubfoldersShowAsSoonAsFound) {
    ScratchFolder scratch;
    const fs::path pictures = scratch.path() / "resources/textures";
    fs::create_directories(pictures / "2023");
    scratch.Write("resources/textures/2023/a.jpg",
                  EncodeJpeg(Solid(32, 32, {10, 200, 10, 255}), JpegKind::Baseline));
    for (int i = 0; i < 50; ++i) {
        FILE* f = std::fopen((pictures / "2023" / ("slow" + std::to_string(i))).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    LibraryRun run(scratch, ReadingThrough<SlowReader>());
    ASSERT_NO_FATAL_FAILURE(run.Start());
    Session& session = run.session;
    const SaverState& core = *LiveSessionState();
    EXPECT_EQ(session.libraryStats().entriesAtFirstPick, 0u);
    EXPECT_EQ(core.textures.slots.pixels[0], nullptr);
    for (int i = 0; i < 500 && core.textures.slots.pixels[0] == nullptr; ++i) {
        usleep(10000);
        session.Render();
    }
    ASSERT_NE(core.textures.slots.pixels[0], nullptr);
    EXPECT_LT(core.motion.clock.smoothedClock, 20.0f);  // well before the first fade
    EXPECT_NEAR(SlotPixel(core.textures.slots.pixels[0], 5, 5).g, 200, 10);
    session.Stop();
}

// A reader stuck in one long call (a hung network folder): neither Stop,
// nor the next start, nor unload waits for it; each walker finishes its
// call on its own, and frees the library it was left (ASan's leak check
// sees one that does not).
struct StuckReader {
    static inline Platform native;
    static inline std::atomic<bool> released{false};
    static inline std::atomic<int> inside{0}, left{0};
    // Held until the test lets go (ten seconds at most).
    static int Read(FolderHandle handle, FolderEntry* out) {
        const int got = native.readFolder(handle, out);
        if (got == 1 && std::strcmp(out->name, "stuck") == 0) {
            inside.fetch_add(1);
            for (int i = 0; i < 10000 && !released.load(); ++i) usleep(1000);
            left.fetch_add(1);
        }
        return got;
    }
};

TEST(LibraryBackground, NothingWaitsForAWalkerStuckInOneCall) {
    StuckReader::released.store(false);
    StuckReader::inside.store(0);
    StuckReader::left.store(0);
    ScratchFolder scratch;
    const fs::path pictures = scratch.path() / "resources/textures";
    fs::create_directories(pictures / "sub" / "stuck");
    scratch.Write("resources/textures/top.jpg",
                  EncodeJpeg(Solid(32, 32, {200, 10, 10, 255}), JpegKind::Baseline));
    {
        LibraryRun run(scratch, ReadingThrough<StuckReader>());
        ASSERT_NO_FATAL_FAILURE(run.Start());
        Session& session = run.session;
        while (StuckReader::inside.load() < 1) usleep(1000);
        session.Stop();
        EXPECT_FALSE(session.libraryStats().walkDone);  // still inside its call
        ASSERT_EQ(session.Begin(), 1);                  // a new walk, beside the stuck one
        EXPECT_EQ(StuckReader::left.load(), 0);
        session.Render();
        EXPECT_NE(LiveSessionState()->textures.slots.pixels[0], nullptr);  // top.jpg shows
        while (StuckReader::inside.load() < 2) usleep(1000);  // the new walk is stuck too
        session.Stop();
        // Leaving the scope unloads the session.
    }
    EXPECT_EQ(StuckReader::left.load(), 0);  // nothing waited for either walker
    StuckReader::released.store(true);
    while (StuckReader::left.load() < 2) usleep(1000);
}

}  // namespace
}  // namespace tp::test
