// What the decoder makes of files users drop into the folder: the right
// picture, or a zero-filled slot; never a crash, a hang or a leak.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>

#include "tests/textures/fixtures.h"
#include "textures/decode_outcome.h"
#include "textures/image_decoder.h"
#include "textures/slots.h"
#include "tidepool/memory_texture.h"

namespace tp::test {
namespace {

// Checks what the portable image decoder makes of good, damaged and hostile files. The fixture
// tests write files into a scratch folder and mostly send them through LoadSlot into slot 0, which
// is filled with a marker first, then compare the pixels with the source image or with zeros. The
// tests of limits, chunk sizes and strip sizes call DecodeImageFile directly, because they need
// their own DecodeLimits, and release the texture they get back. The last test needs no files: it
// runs throwing lambdas and orientation values through the shared outcome helpers.
enum class Expect { Picture, GreyPicture, Zeros };

// Looks at the alpha bytes too, so a decoded black picture does not pass for a refused file: its
// opaque pixels carry 255 in every fourth byte. The slot must hold at least 256 x 256 x 4 = 262144
// bytes.
bool IsZeroSlot(const uint8_t* pixels) {
    for (size_t i = 0; i < 256 * 256 * 4; ++i) {
        if (pixels[i] != 0) return false;
    }
    return true;
}

// The quadrant centres of a Quadrants() source, as shown in the slot.
void ExpectQuadrants(const uint8_t* pixels, const Image& source, int tolerance) {
    // The slot is 256 wide and high, so its quadrants are 128 across and their centres lie at 64
    // and 192. Sampling there keeps clear of the edges between quadrants, where scaling and JPEG
    // blocks mix the colours.
    const int centres[4][2] = {{64, 64}, {192, 64}, {64, 192}, {192, 192}};
    // The matching points of the source, at a quarter and three quarters of each side. For the 64
    // x 48 pictures these are x = 16 or 48 and y = 12 or 36, in the same order as the slot's
    // centres.
    const int sourceAt[4][2] = {{source.width / 4, source.height / 4},
                                {source.width * 3 / 4, source.height / 4},
                                {source.width / 4, source.height * 3 / 4},
                                {source.width * 3 / 4, source.height * 3 / 4}};
    for (int q = 0; q < 4; ++q) {
        const Rgba got = SlotPixel(pixels, centres[q][0], centres[q][1]);
        const Rgba want = source.at(sourceAt[q][0], sourceAt[q][1]);
        EXPECT_NEAR(got.r, want.r, tolerance) << "quadrant " << q;
        EXPECT_NEAR(got.g, want.g, tolerance) << "quadrant " << q;
        EXPECT_NEAR(got.b, want.b, tolerance) << "quadrant " << q;
        // Alpha gets no tolerance: whatever the format, a shown picture has to come out fully
        // opaque.
        EXPECT_EQ(got.a, 255) << "quadrant " << q;
    }
}

// Holds one set of slots and one scratch folder per test. A test that loads several files reuses
// slot 0, so the pixels of one load have to be checked before the next one starts.
class DecoderTest : public ::testing::Test {
  protected:
    // Runs after a failed assertion as well, so the pixel memory is given back whichever way the
    // test ends.
    void TearDown() override { FreeSlots(slots); }

    // Loads into slot 0 over a non-zero fill, so a zero result is the load's.
    // The portable decoder needs no device.
    const uint8_t* Load(const std::string& path) {
        // A load without a path gives slot 0 its pixel buffer, so that the fill on the next line
        // has memory to write to even on the first call.
        LoadSlot(slots, nullptr, nullptr, 0);
        // Without this fill, zeros left by the load just above would look like the result of the
        // file. With it, a load that leaves the buffer alone shows 0x5A and fails the zero check.
        std::memset(slots.pixels[0], 0x5A, 256 * 256 * 4);
        LoadSlot(slots, nullptr, path.c_str(), 0);
        // The slot's size has to be 256 x 256 for refused files too, since this runs for every
        // input.
        EXPECT_EQ(slots.width[0], 256);
        EXPECT_EQ(slots.height[0], 256);
        // The pointer is read after the load and belongs to the slot: callers must not free it,
        // nor keep it past the next Load or TearDown.
        return slots.pixels[0];
    }

    TextureSlots slots;
    ScratchFolder folder;
};

// One row of the table, for usable files as well as bad ones. The file is made only when the row's
// turn comes, and the rows share one folder, so each needs a file name of its own.
struct BadInput {
    const char* label;
    std::function<std::string(const ScratchFolder&)> make;  // returns the path
    Expect expect;
};

// The standard fixes the sequence of mt19937 for a given seed, so the noise is the same on every
// run and a failure can be repeated. Each byte is the low eight bits of one 32-bit draw.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(gen());
    return out;
}

// These serve both as the source that is encoded and as the picture expected back, so a change
// here moves both sides of the comparison together.
const Image kColour = Quadrants(64, 48);
// Formats that hold only grey are compared with this one; the colours of the other picture could
// not survive them.
const Image kGrey = Quadrants(64, 48, true);

TEST_F(DecoderTest, EveryInputGivesThePictureOrZeros) {
    const std::vector<BadInput> table = {
        {"zero bytes", [](auto& f) { return f.Write("empty.jpg", std::string()); }, Expect::Zeros},
        {"truncated jpeg",
         [](auto& f) {
             auto jpeg = EncodeJpeg(kColour, JpegKind::Baseline);
             // Half a file still has a valid header and some picture data, yet the row expects
             // zeros, not the part that could be decoded.
             jpeg.resize(jpeg.size() / 2);
             return f.Write("half.jpg", jpeg);
         },
         Expect::Zeros},
        {"random bytes .jpg", [](auto& f) { return f.Write("noise.jpg", RandomBytes(5000, 1)); },
         Expect::Zeros},
        {"random bytes .tga", [](auto& f) { return f.Write("noise.tga", RandomBytes(5000, 2)); },
         Expect::Zeros},
        {"random after jpeg signature",
         [](auto& f) {
             auto bytes = RandomBytes(5000, 3);
             // The three bytes open a JPEG, so the noise gets past a check of the signature and
             // reaches the JPEG parser itself.
             bytes[0] = 0xFF, bytes[1] = 0xD8, bytes[2] = 0xFF;
             return f.Write("sig.jpg", bytes);
         },
         Expect::Zeros},
        {"random after bmp signature",
         [](auto& f) {
             auto bytes = EncodeBmp(kColour, BmpKind::Rgb24);
             // The first 54 bytes are the BMP headers, 14 for the file and 40 for the picture.
             // They stay as encoded, apart from the width changed below, and only the pixel data
             // becomes noise.
             auto noise = RandomBytes(bytes.size() - 54, 4);
             std::copy(noise.begin(), noise.end(), bytes.begin() + 54);
             // The width is a little-endian 32-bit value at offset 18. Its top byte is still 0
             // from the width of 64, so it now reads 0x00FFFFFF, or 16777215 pixels.
             bytes[18] = 0xFF, bytes[19] = 0xFF, bytes[20] = 0xFF;  // width far past the data
             return f.Write("sig.bmp", bytes);
         },
         Expect::Zeros},
        {"directory named .jpg",
         [](auto& f) {
             // The name passes for a picture and the entry exists, so only a look at its type or a
             // failed read tells it from a file.
             std::filesystem::create_directory(f.path() / "x.jpg");
             return (f.path() / "x.jpg").string();
         },
         Expect::Zeros},
        {"dangling link",
         [](auto& f) {
             std::filesystem::create_symlink(f.path() / "gone", f.path() / "link.jpg");
             return (f.path() / "link.jpg").string();
         },
         Expect::Zeros},
        {"fifo",
         [](auto& f) {
             const std::string path = (f.path() / "pipe.jpg").string();
             // Opening a fifo for reading normally blocks until somebody opens it for writing, and
             // nobody does here. A decoder that opened it the plain way would hang the test.
             mkfifo(path.c_str(), 0600);
             return path;
         },
         Expect::Zeros},
        {"png named .jpg",
         [](auto& f) {
             const std::string path = (f.path() / "png.jpg").string();
             // The PNG: prefix makes ImageMagick write that format in spite of the .jpg name. The
             // row needs the convert command on the machine: without it the exit code is not 0 and
             // this check fails.
             EXPECT_EQ(std::system(("convert -size 16x16 xc:red PNG:'" + path + "'").c_str()), 0);
             return path;
         },
         Expect::Zeros},
        {"text named .jpg",
         [](auto& f) { return f.Write("readme.jpg", std::string("just some words\n")); },
         Expect::Zeros},
        {"tga content named .jpg",
         [](auto& f) {
             // TGA has no signature at its start to know it by, and under this name the content is
             // refused. BMP content named .jpg, further down, is shown.
             return f.Write("tga.jpg", EncodeTga(kColour, TgaKind::True24, false, false));
         },
         Expect::Zeros},
        {"jpeg claiming 60000 x 60000",
         [](auto& f) { return f.Write("huge.jpg", JpegHeaderOnly(60000, 60000, false)); },
         Expect::Zeros},
        {"progressive jpeg claiming 60000 x 60000",
         [](auto& f) { return f.Write("hugep.jpg", JpegHeaderOnly(60000, 60000, true)); },
         Expect::Zeros},
        {"bmp claiming 60000 x 60000",
         [](auto& f) {
             auto bytes = EncodeBmp(kColour, BmpKind::Rgb24);
             // 60000 is 0xEA60, stored low byte first as 60 EA 00 00. Width and height both get
             // it, so the header promises 3.6 billion pixels while the data is still that of 64 x
             // 48.
             bytes[18] = 0x60, bytes[19] = 0xEA, bytes[20] = 0, bytes[21] = 0;  // 60000
             bytes[22] = 0x60, bytes[23] = 0xEA, bytes[24] = 0, bytes[25] = 0;
             return f.Write("huge.bmp", bytes);
         },
         Expect::Zeros},
        {"tga claiming 60000 x 60000",
         [](auto& f) {
             auto bytes = EncodeTga(kColour, TgaKind::True24, false, false);
             // TGA keeps width and height as 16-bit little-endian values at offsets 12 and 14, so
             // two bytes each are enough for 60000.
             bytes[12] = 0x60, bytes[13] = 0xEA, bytes[14] = 0x60, bytes[15] = 0xEA;
             return f.Write("huge.tga", bytes);
         },
         Expect::Zeros},
        // Usable files, in the variants the loaders must cope with.
        {"tga 24 bottom-up",
         [](auto& f) {
             // The last two flags choose run-length coding and top-down rows. A decoder that
             // ignored the row order would swap the upper and lower quadrants, which the colour
             // check notices.
             return f.Write("a.tga", EncodeTga(kColour, TgaKind::True24, false, false));
         },
         Expect::Picture},
        {"tga 24 top-down",
         [](auto& f) { return f.Write("b.tga", EncodeTga(kColour, TgaKind::True24, false, true)); },
         Expect::Picture},
        {"tga 32",
         [](auto& f) {
             // The upper-case extension is on purpose: the TGA loader has to be chosen whatever
             // the case of the name.
             return f.Write("c.TGA", EncodeTga(kColour, TgaKind::True32, false, false));
         },
         Expect::Picture},
        {"tga 16",
         [](auto& f) {
             return f.Write("d.tga", EncodeTga(kColour, TgaKind::True16, false, false));
         },
         Expect::Picture},
        {"tga paletted",
         [](auto& f) {
             return f.Write("e.tga", EncodeTga(kColour, TgaKind::Paletted, false, false));
         },
         Expect::Picture},
        {"tga greyscale",
         [](auto& f) { return f.Write("f.tga", EncodeTga(kGrey, TgaKind::Grey, false, false)); },
         Expect::GreyPicture},
        {"tga rle 24",
         [](auto& f) { return f.Write("g.tga", EncodeTga(kColour, TgaKind::True24, true, true)); },
         Expect::Picture},
        {"tga rle paletted",
         [](auto& f) {
             return f.Write("h.tga", EncodeTga(kColour, TgaKind::Paletted, true, false));
         },
         Expect::Picture},
        {"tga rle grey",
         [](auto& f) { return f.Write("i.tga", EncodeTga(kGrey, TgaKind::Grey, true, false)); },
         Expect::GreyPicture},
        {"bmp 24 bottom-up",
         [](auto& f) { return f.Write("a.bmp", EncodeBmp(kColour, BmpKind::Rgb24)); },
         Expect::Picture},
        {"bmp 24 top-down",
         [](auto& f) { return f.Write("b.bmp", EncodeBmp(kColour, BmpKind::Rgb24TopDown)); },
         Expect::Picture},
        {"bmp 16", [](auto& f) { return f.Write("c.bmp", EncodeBmp(kColour, BmpKind::Rgb16)); },
         Expect::Picture},
        {"bmp rle8", [](auto& f) { return f.Write("d.bmp", EncodeBmp(kColour, BmpKind::Rle8)); },
         Expect::Picture},
        {"bmp content named .jpg",
         [](auto& f) { return f.Write("bmp.jpg", EncodeBmp(kColour, BmpKind::Rgb24)); },
         Expect::Picture},
        {"jpeg baseline",
         [](auto& f) { return f.Write("a.jpg", EncodeJpeg(kColour, JpegKind::Baseline)); },
         Expect::Picture},
        {"jpeg progressive",
         [](auto& f) { return f.Write("b.jpg", EncodeJpeg(kColour, JpegKind::Progressive)); },
         Expect::Picture},
        {"jpeg cmyk", [](auto& f) { return f.Write("c.jpg", EncodeJpeg(kColour, JpegKind::Cmyk)); },
         Expect::Picture},
        {"jpeg greyscale",
         [](auto& f) { return f.Write("d.jpg", EncodeJpeg(kGrey, JpegKind::Grey)); },
         Expect::GreyPicture},
        {"name with spaces",
         [](auto& f) {
             return f.Write("my holiday photo.jpg", EncodeJpeg(kColour, JpegKind::Baseline));
         },
         Expect::Picture},
        {"name not in UTF-8",
         [](auto& f) {
             // The byte FF never occurs in valid UTF-8, but Linux takes a file name as plain
             // bytes. The path has to reach the open call unchanged, without a conversion that
             // could fail or alter it.
             return f.Write("caf\xE9\xFF.jpg", EncodeJpeg(kColour, JpegKind::Baseline));
         },
         Expect::Picture},
    };
    for (const BadInput& row : table) {
        SCOPED_TRACE(row.label);
        const uint8_t* pixels = Load(row.make(folder));
        switch (row.expect) {
            case Expect::Zeros:
                EXPECT_TRUE(IsZeroSlot(pixels));
                break;
            case Expect::Picture:
                // The tolerance of 24 out of 255 leaves room for JPEG loss, the CMYK conversion
                // and the five-bit channels of the 16-bit formats, while the quadrants' colours
                // stay far enough apart not to be confused.
                ExpectQuadrants(pixels, kColour, 24);
                break;
            case Expect::GreyPicture:
                ExpectQuadrants(pixels, kGrey, 24);
                break;
        }
    }
}

TEST_F(DecoderTest, UnreadableFileIsZerosUnlessWeMayReadAnyway) {
    const std::string path = folder.Write("locked.jpg", EncodeJpeg(kColour, JpegKind::Baseline));
    // Taking away every permission stops an ordinary user but not root, so the right outcome
    // depends on who runs the test.
    chmod(path.c_str(), 0);
    const uint8_t* pixels = Load(path);
    // Asks the system instead of testing for user 0, so that whatever grants the read decides
    // which result is expected.
    if (access(path.c_str(), R_OK) == 0) {
        ExpectQuadrants(pixels, kColour, 24);  // root reads it all the same
    } else {
        EXPECT_TRUE(IsZeroSlot(pixels));
    }
}

TEST_F(DecoderTest, StretchesToTheSlotWithoutCropping) {
    // Marks at a quarter of the width and height land at 64 in the slot only
    // when the whole picture is scaled to 256 x 256.
    const Image marks = QuarterMarks(640, 480);
    for (const std::string& path :
         {folder.Write("wide.bmp", EncodeBmp(marks, BmpKind::Rgb24)),
          folder.Write("wide.jpg", EncodeJpeg(marks, JpegKind::Baseline))}) {
        SCOPED_TRACE(path);
        const uint8_t* pixels = Load(path);
        // Each pair of probes stands six pixels either side of 64, close enough to catch a shifted
        // mark and far enough from the blur at the edge. The last two check the corners, so that a
        // border would show.
        const struct {
            int x, y;
            Rgba want;
        } probes[] = {{58, 200, {255, 0, 0, 255}}, {70, 200, {0, 0, 255, 255}},
                      {200, 58, {0, 255, 0, 255}}, {200, 70, {0, 0, 255, 255}},
                      {2, 2, {255, 0, 0, 255}},    {253, 253, {0, 0, 255, 255}}};
        for (const auto& probe : probes) {
            const Rgba got = SlotPixel(pixels, probe.x, probe.y);
            EXPECT_NEAR(got.r, probe.want.r, 24) << probe.x << "," << probe.y;
            EXPECT_NEAR(got.g, probe.want.g, 24) << probe.x << "," << probe.y;
            EXPECT_NEAR(got.b, probe.want.b, 24) << probe.x << "," << probe.y;
        }
    }
}

TEST_F(DecoderTest, FollowsExifOrientation) {
    // Orientation 6: the stored picture is shown turned 90 degrees clockwise,
    // so the stored bottom-left quadrant appears top-left.
    const std::string path =
        folder.Write("turned.jpg", WithExifOrientation(EncodeJpeg(kColour, JpegKind::Baseline), 6));
    const uint8_t* pixels = Load(path);
    // The stored picture is red and green above, blue and white below. A clockwise quarter turn
    // brings blue to the top left, red to the top right, white to the bottom left and green to the
    // bottom right.
    const struct {
        int x, y;
        Rgba want;
    } probes[] = {{64, 64, {0, 0, 255, 255}},
                  {192, 64, {255, 0, 0, 255}},
                  {64, 192, {255, 255, 255, 255}},
                  {192, 192, {0, 255, 0, 255}}};
    for (const auto& probe : probes) {
        const Rgba got = SlotPixel(pixels, probe.x, probe.y);
        EXPECT_NEAR(got.r, probe.want.r, 24) << probe.x << "," << probe.y;
        EXPECT_NEAR(got.g, probe.want.g, 24) << probe.x << "," << probe.y;
        EXPECT_NEAR(got.b, probe.want.b, 24) << probe.x << "," << probe.y;
    }
}

TEST_F(DecoderTest, LimitsRefuseBeforeDecoding) {
    // A 1024 x 1024 picture needs 4 MiB to decode; files of a few KiB.
    const Image big = Solid(1024, 1024, {10, 20, 30, 255});
    const struct {
        const char* label;
        // Some rows reuse a file written by an earlier row. If that row is removed or its file
        // renamed, the later ones find no file, and those that expect a refusal would still pass,
        // for the wrong reason.
        std::string path;
        // The first value caps the bytes read from the file, the second the memory for the work;
        // empty braces keep the defaults. 4u << 20 is 4194304, exactly 1024 x 1024 x 4, so the
        // pixels alone use it up. 6u << 20 would hold the pixels, but not a progressive JPEG's
        // coefficients as well. 2u << 20 is too little for full size, while half scale needs only
        // 512 x 512 x 4, or 1 MiB.
        DecodeLimits limits;
        bool decodes;
    } table[] = {
        {"bmp within limits", folder.Write("big.bmp", EncodeBmp(big, BmpKind::Rle8)), {}, true},
        {"bmp over the work budget",
         folder.path() / "big.bmp",
         {kDecodeMaxFileBytes, 4u << 20},
         false},
        {"tga over the work budget",
         folder.Write("big.tga", EncodeTga(big, TgaKind::True24, true, false)),
         {kDecodeMaxFileBytes, 4u << 20},
         false},
        {"progressive jpeg within limits",
         folder.Write("big.jpg", EncodeJpeg(big, JpegKind::Progressive)),
         {},
         true},
        {"progressive jpeg counts its coefficients",
         folder.path() / "big.jpg",
         {kDecodeMaxFileBytes, 6u << 20},
         false},
        {"stray bytes within limits",
         folder.Write("stray.jpg",
                      WithStrayBytesBeforeFrame(EncodeJpeg(big, JpegKind::Progressive))),
         {},
         true},
        {"the loader's own size check refuses what the header walk missed",
         folder.path() / "stray.jpg",
         {kDecodeMaxFileBytes, 6u << 20},
         false},
        {"baseline jpeg decodes at a reduced scale",
         folder.Write("small.jpg", EncodeJpeg(big, JpegKind::Baseline)),
         {kDecodeMaxFileBytes, 2u << 20},
         true},
        {"file over the read cap", folder.path() / "small.jpg", {1000, kDecodeMaxWorkBytes}, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        Texture* texture = DecodeImageFile(row.path.c_str(), 256, 256, row.limits);
        EXPECT_EQ(texture != nullptr, row.decodes);
        // The caller owns the texture it is given, so every successful row has to release it.
        if (texture != nullptr) texture->Release();
    }
}

// The loader is fed a chunk at a time; how the file is cut must not change
// a byte of what comes out, nor whether anything does.
TEST(DecoderChunks, AnyChunkSizeGivesTheSameResult) {
    ScratchFolder folder;
    const Image photo = Quadrants(300, 200);
    std::vector<uint8_t> truncated = EncodeJpeg(photo, JpegKind::Progressive);
    // Ends inside the picture data. This test does not say whether such a file should decode, only
    // that the answer must not depend on the chunk size.
    truncated.resize(truncated.size() * 2 / 3);
    const std::string paths[] = {
        folder.Write("baseline.jpg", EncodeJpeg(photo, JpegKind::Baseline)),
        folder.Write("progressive.jpg", EncodeJpeg(photo, JpegKind::Progressive)),
        folder.Write("cmyk.jpg", EncodeJpeg(photo, JpegKind::Cmyk)),
        folder.Write("turned.jpg", WithExifOrientation(EncodeJpeg(photo, JpegKind::Grey), 6)),
        folder.Write("stray.jpg", WithStrayBytesBeforeFrame(EncodeJpeg(photo, JpegKind::Baseline))),
        folder.Write("cut.jpg", truncated),
        folder.Write("rle.bmp", EncodeBmp(photo, BmpKind::Rle8)),
        folder.Write("rgb16.bmp", EncodeBmp(photo, BmpKind::Rgb16)),
        folder.Write("rle.tga", EncodeTga(photo, TgaKind::Paletted, true, false)),
    };
    const auto decode = [](const std::string& path, size_t chunk) {
        DecodeLimits limits;
        limits.chunkBytes = chunk;
        // Stays empty when the decode gives no texture, so one comparison of the bytes covers both
        // the pixels and whether there was a picture at all.
        std::vector<uint8_t> bytes;
        if (Texture* texture = DecodeImageFile(path.c_str(), 256, 256, limits)) {
            bytes.resize(256 * 256 * 4);
            EXPECT_TRUE(CopyDecodedImage(texture, bytes.data()));
            texture->Release();
        }
        return bytes;
    };
    for (const std::string& path : paths) {
        // With a chunk of SIZE_MAX no file is cut, which makes this the reference for the other
        // sizes.
        const std::vector<uint8_t> whole = decode(path, SIZE_MAX);
        // One byte at a time puts a cut at every possible place. 13 shares no factor with the
        // powers of two, so its cuts drift across headers, markers and rows instead of falling on
        // the same boundaries.
        for (const size_t chunk : {size_t{1}, size_t{13}, size_t{4096}, kDecodeChunkBytes})
            EXPECT_TRUE(decode(path, chunk) == whole) << path << " in chunks of " << chunk;
    }
}

// The module's formats are scaled in strips, so that a cancel is seen
// between them; the strips must give the loader's own scaling of the whole,
// byte for byte: whatever the strip, for reductions steep enough that the
// scaler takes two steps, for enlargements, and for turned pictures.
TEST(DecoderStrips, AnyStripGivesTheLoadersOwnScaling) {
    ScratchFolder folder;
    const Image photo = Quadrants(600, 450);
    // The sizes are chosen for the scaler: 1037 x 611 divides evenly by none of the targets, 70 x
    // 40 has to be enlarged even for a slot, and 301 x 999 is reduced far more in height than in
    // width.
    const std::string paths[] = {
        folder.Write("baseline.jpg", EncodeJpeg(photo, JpegKind::Baseline)),
        folder.Write("progressive.jpg", EncodeJpeg(photo, JpegKind::Progressive)),
        folder.Write("odd.jpg", EncodeJpeg(Quadrants(1037, 611), JpegKind::Baseline)),
        folder.Write("small.jpg", EncodeJpeg(Quadrants(70, 40), JpegKind::Baseline)),
        folder.Write("grey.jpg", EncodeJpeg(photo, JpegKind::Grey)),
        folder.Write("turned.jpg", WithExifOrientation(EncodeJpeg(photo, JpegKind::Baseline), 6)),
        folder.Write("rle.bmp", EncodeBmp(photo, BmpKind::Rle8)),
        folder.Write("rgb24.bmp", EncodeBmp(Quadrants(301, 999), BmpKind::Rgb24)),
        folder.Write("true32.tga", EncodeTga(photo, TgaKind::True32, false, false)),
        folder.Write("rle.tga", EncodeTga(photo, TgaKind::Paletted, true, true)),
    };
    const auto decode = [](const std::string& path, uint32_t size, uint32_t strip) {
        DecodeLimits limits;
        // A value of 0 turns the strips off and leaves the whole picture to the loader's own
        // scaling; other values are the number of rows per strip.
        limits.scaleStripRows = strip;
        std::vector<uint8_t> bytes;
        if (Texture* texture = DecodeImageFile(path.c_str(), size, size, limits)) {
            // The cast is unchecked and relies on the portable decoder returning a MemoryTexture.
            // The bytes are copied out before the release, since the memory may go with the
            // texture.
            MemoryTexture* memory = static_cast<MemoryTexture*>(texture);
            bytes.assign(memory->bytes(), memory->bytes() + size_t{size} * size * 4);
            texture->Release();
        }
        return bytes;
    };
    // 256: the slots; 16: a reduction that takes two steps; 900: enlarged.
    for (const uint32_t size : {256u, 16u, 900u}) {
        for (const std::string& path : paths) {
            const std::vector<uint8_t> loaders = decode(path, size, 0);
            // Stops here if the reference decode failed: two empty results would compare equal and
            // the strips would pass without being tested. At 900 the length is 900 x 900 x 4 =
            // 3240000 bytes.
            ASSERT_EQ(loaders.size(), size_t{size} * size * 4) << path;
            // One row is the smallest strip, and a strip of the full size covers the picture at
            // once. Seven divides none of the three sizes, so the last strip is a short one: 256
            // leaves 4 rows, 16 leaves 2 and 900 leaves 4.
            for (const uint32_t strip : {1u, 7u, kDecodeScaleStripRows, size})
                EXPECT_TRUE(decode(path, size, strip) == loaders)
                    << path << " at " << size << " in strips of " << strip;
        }
    }
}

// Linux lists one entry per thread of the process in this folder, so counting the entries counts
// the threads.
size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

TEST_F(DecoderTest, DecodingStartsNoThreads) {
    // Taken as a starting point instead of assuming one thread, because a sanitizer or a library
    // may run threads of its own.
    const size_t before = ThreadCount();
    for (const std::string& path :
         {folder.Write("a.jpg", EncodeJpeg(kColour, JpegKind::Progressive)),
          folder.Write("a.bmp", EncodeBmp(kColour, BmpKind::Rle8)),
          folder.Write("a.tga", EncodeTga(kColour, TgaKind::Paletted, true, false))}) {
        // The result is not looked at here; a thread that a load started and left running would
        // raise the count checked after the loop.
        Load(path);
    }
    EXPECT_EQ(ThreadCount(), before);
}

// The outcome code both decoders share (the Windows one is checked under
// Wine): an exception inside a decode becomes a reason and a null texture,
// the first reason stays, and a quarter turn swaps the shown size.
TEST(DecodeOutcome, NothingThrowsAndTheFirstReasonStays) {
    // The wanted reason also sets the scene: a row that wants EndsEarly has that reason put in the
    // report before its decode throws.
    struct Case {
        const char* what;
        std::function<Texture*()> decode;
        DecodeFailure want;
    };
    const Case cases[] = {
        {"out of memory", []() -> Texture* { throw std::bad_alloc(); }, DecodeFailure::TooBig},
        {"anything else", []() -> Texture* { throw std::runtime_error("codec"); },
         DecodeFailure::Damaged},
        {"a reason given before the throw stays",
         []() -> Texture* { throw std::length_error("vector"); }, DecodeFailure::EndsEarly},
    };
    for (const Case& c : cases) {
        DecodeReport report;
        // Stands for a decoder that had already noted why it was failing. The exception that
        // follows must not replace that reason with one of its own.
        if (c.want == DecodeFailure::EndsEarly) report.failure = DecodeFailure::EndsEarly;
        // The first two members, the cancel flag and the file identity, are left null: only the
        // report matters here.
        const DecodeControl control{nullptr, nullptr, &report};
        EXPECT_EQ(DecodeWithoutThrowing(control, c.decode), nullptr) << c.what;
        EXPECT_EQ(report.failure, c.want) << c.what;
    }
    // No report to write to: still no throw.
    EXPECT_EQ(DecodeWithoutThrowing(DecodeControl{}, []() -> Texture* { throw std::bad_alloc(); }),
              nullptr);

    struct Turn {
        int orientation;
        uint32_t shownWidth, shownHeight;
        bool turned;
    };
    // Exif orientations run from 1 to 8, and 5 to 8 include a quarter turn, so 40 x 30 is shown as
    // 30 x 40. 0 and 9 lie outside the range and have to count as not turned. 4 and 5 test both
    // sides of the boundary.
    for (const Turn t : {Turn{0, 40, 30, false}, Turn{1, 40, 30, false}, Turn{4, 40, 30, false},
                         Turn{5, 30, 40, true}, Turn{6, 30, 40, true}, Turn{8, 30, 40, true},
                         Turn{9, 40, 30, false}}) {
        // A new report for each orientation, so that no size or turn is carried over from the one
        // before.
        DecodeReport report;
        NoteShownSize(DecodeControl{nullptr, nullptr, &report}, 40, 30, t.orientation);
        EXPECT_EQ(report.shownWidth, t.shownWidth) << t.orientation;
        EXPECT_EQ(report.shownHeight, t.shownHeight) << t.orientation;
        EXPECT_EQ(report.turned, t.turned) << t.orientation;
    }
}

}  // namespace
}  // namespace tp::test
