/*
 * Paints small pictures in memory and turns them into BMP, TGA and JPEG bytes, so that tests know
 * the expected colours in advance. The BMP and TGA writers lay out headers by hand and share the
 * little-endian helpers and the palette lookup, while TurboJPEG does the JPEG compression. Further
 * functions take finished JPEG bytes and splice in an orientation segment or stray bytes, or write
 * a bare frame header. StartIn passes the path of a scratch folder to the saver, so the folder has
 * to be constructed first.
 */
#include "tests/textures/fixtures.h"

#include <turbojpeg.h>

#include <cstdlib>
#include <fstream>

#include "tests/shell/fresh_state.h"
#include "tidepool/host.h"

namespace tp::test {
namespace {

// Byte by byte: GCC 12 misreads range inserts of short lists at -O3.
void Append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) out.push_back(b);
}
// Low byte first, and bits above the sixteenth are dropped by the casts. Put32 builds on this:
// 0x12345678 comes out as 78 56 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// The weights add up to 256, so the shift by 8 brings the sum back to 0..255 and a grey keeps its
// value. Pure red gives 255 * 77 >> 8 = 76.
uint8_t Luma(const Rgba& p) {
    return static_cast<uint8_t>((p.r * 77 + p.g * 150 + p.b * 29) >> 8);
}

// Distinct colours in order of first appearance; the writers that need a
// palette take their indices from here.
std::vector<Rgba> Palette(const Image& image) {
    std::vector<Rgba> palette;
    for (const Rgba& p : image.pixels) {
        bool found = false;
        // Alpha is left out of the comparison, so two pixels that differ in alpha alone share one
        // entry. IndexOf compares the same three channels and has to stay in step with this.
        for (const Rgba& q : palette) found = found || (q.r == p.r && q.g == p.g && q.b == p.b);
        if (!found) palette.push_back(p);
    }
    return palette;
}
// Expects a palette made from the same image, with at most 256 entries, because the index is
// narrowed to one byte. A colour that is not found yields 0, the same answer as for the first
// entry.
uint8_t IndexOf(const std::vector<Rgba>& palette, const Rgba& p) {
    for (size_t i = 0; i < palette.size(); ++i) {
        if (palette[i].r == p.r && palette[i].g == p.g && palette[i].b == p.b)
            return static_cast<uint8_t>(i);
    }
    return 0;
}
// Keeps the top five bits of each channel, with red highest and bit 15 clear: pure red becomes 31
// << 10 = 0x7C00. EncodeTga sets bit 15 itself.
uint16_t Pack555(const Rgba& p) {
    return static_cast<uint16_t>(((p.r >> 3) << 10) | ((p.g >> 3) << 5) | (p.b >> 3));
}

}  // namespace

Image Quadrants(int width, int height, bool grey) {
    const Rgba colours[4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    const Rgba greys[4] = {
        {40, 40, 40, 255}, {100, 100, 100, 255}, {160, 160, 160, 255}, {220, 220, 220, 255}};
    Image image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Numbers the quadrants 0 and 1 on top, 2 and 3 below. Halves round down, so with an
            // odd size the middle row and column go to the lower and right side: at width 5, x = 2
            // is already right.
            const int q = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
            image.pixels.push_back(grey ? greys[q] : colours[q]);
        }
    }
    return image;
}

Image QuarterMarks(int width, int height) {
    Image image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Testing the column first lets red run the full height, so green covers the top of
            // the remaining columns. At 8 x 8, columns 0 and 1 are red and rows 0 and 1 of the
            // rest are green. No mirroring or turning maps this layout onto itself, so each
            // orientation looks different.
            if (x < width / 4)
                image.pixels.push_back({255, 0, 0, 255});
            else if (y < height / 4)
                image.pixels.push_back({0, 255, 0, 255});
            else
                image.pixels.push_back({0, 0, 255, 255});
        }
    }
    return image;
}

Image Solid(int width, int height, Rgba colour) {
    return Image{width, height, std::vector<Rgba>(static_cast<size_t>(width) * height, colour)};
}

std::vector<uint8_t> EncodeBmp(const Image& image, BmpKind kind) {
    const int w = image.width, h = image.height;
    const std::vector<Rgba> palette = Palette(image);
    const bool indexed = kind == BmpKind::Rle8;
    std::vector<uint8_t> bits;
    for (int row = 0; row < h; ++row) {
        // BMP stores the bottom row first unless the header's height is negative. This choice and
        // the sign written for the height below must change together.
        const int y = kind == BmpKind::Rgb24TopDown ? row : h - 1 - row;
        // Padding is counted from the start of the row: six 24-bit pixels take 18 bytes and get
        // two zeros to reach a multiple of four.
        const size_t start = bits.size();
        if (indexed) {
            // Each run becomes a count and an index. The count is one byte and a zero count
            // introduces an escape code, so runs span 1 to 255 pixels: 300 equal pixels give 255
            // and then 45. Runs end with the row.
            for (int x = 0; x < w;) {
                const uint8_t index = IndexOf(palette, image.at(x, y));
                int run = 1;
                while (x + run < w && run < 255 && IndexOf(palette, image.at(x + run, y)) == index)
                    ++run;
                bits.push_back(static_cast<uint8_t>(run));
                bits.push_back(index);
                x += run;
            }
            bits.push_back(0);  // end of line
            bits.push_back(0);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const Rgba& p = image.at(x, y);
            if (kind == BmpKind::Rgb16) {
                Put16(bits, Pack555(p));
            } else {
                Append(bits, {p.b, p.g, p.r});
            }
        }
        while ((bits.size() - start) % 4 != 0) bits.push_back(0);
    }
    if (indexed) Append(bits, {0, 1});  // end of bitmap

    const uint32_t paletteBytes = indexed ? static_cast<uint32_t>(palette.size()) * 4 : 0;
    // File header, info header, then four bytes per palette entry. Four colours in an RLE8 file
    // put the pixels at 54 + 16 = 70.
    const uint32_t offset = 14 + 40 + paletteBytes;
    std::vector<uint8_t> out = {'B', 'M'};
    Put32(out, offset + static_cast<uint32_t>(bits.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(w));
    // The cast wraps a negative height into two's complement, so -4 is stored as FC FF FF FF,
    // which marks the rows as top-down.
    Put32(out, static_cast<uint32_t>(kind == BmpKind::Rgb24TopDown ? -h : h));
    Put16(out, 1);
    Put16(out, kind == BmpKind::Rgb16 ? 16 : indexed ? 8 : 24);
    Put32(out, indexed ? 1 : 0);  // BI_RLE8 or BI_RGB
    Put32(out, static_cast<uint32_t>(bits.size()));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, indexed ? static_cast<uint32_t>(palette.size()) : 0);
    Put32(out, 0);
    for (size_t i = 0; indexed && i < palette.size(); ++i) {
        Append(out, {palette[i].b, palette[i].g, palette[i].r, 0});
    }
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

std::vector<uint8_t> EncodeTga(const Image& image, TgaKind kind, bool rle, bool topDown) {
    const int w = image.width, h = image.height;
    const std::vector<Rgba> palette = Palette(image);
    const bool paletted = kind == TgaKind::Paletted;
    const int depth = kind == TgaKind::True32   ? 32
                      : kind == TgaKind::True24 ? 24
                      : kind == TgaKind::True16 ? 16
                                                : 8;
    // TGA types 1, 2 and 3 are paletted, true colour and grey; adding 8 gives the run-length form
    // of each, such as 10 for compressed true colour.
    const uint8_t type = static_cast<uint8_t>((paletted                ? 1
                                               : kind == TgaKind::Grey ? 3
                                                                       : 2) +
                                              (rle ? 8 : 0));

    std::vector<uint8_t> out = {0, static_cast<uint8_t>(paletted ? 1 : 0), type};
    Put16(out, 0);
    Put16(out, paletted ? static_cast<uint32_t>(palette.size()) : 0);
    // Bits per colour map entry; it has to agree with the three bytes per entry appended after the
    // header.
    out.push_back(paletted ? 24 : 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(w));
    Put16(out, static_cast<uint32_t>(h));
    out.push_back(static_cast<uint8_t>(depth));
    // Bit 5 says that the first stored row is the top one and must match the row order used below.
    // The low bits give the alpha depth, which is stated for True32 alone.
    out.push_back(static_cast<uint8_t>((topDown ? 0x20 : 0) | (kind == TgaKind::True32 ? 8 : 0)));
    for (size_t i = 0; paletted && i < palette.size(); ++i) {
        Append(out, {palette[i].b, palette[i].g, palette[i].r});
    }

    // Gives the stored bytes of one pixel. Runs are found by comparing these bytes instead of the
    // source colours, so in True16 reds of 248 and 255 both pack to 31 and can share a run.
    auto encode = [&](const Rgba& p) {
        std::vector<uint8_t> bytes;
        switch (kind) {
            case TgaKind::True32:
                bytes = {p.b, p.g, p.r, p.a};
                break;
            case TgaKind::True24:
                bytes = {p.b, p.g, p.r};
                break;
            case TgaKind::True16:
                Put16(bytes, Pack555(p) | 0x8000);
                break;
            case TgaKind::Paletted:
                bytes = {IndexOf(palette, p)};
                break;
            case TgaKind::Grey:
                bytes = {Luma(p)};
                break;
        }
        return bytes;
    };
    for (int row = 0; row < h; ++row) {
        const int y = topDown ? row : h - 1 - row;
        for (int x = 0; x < w;) {
            const std::vector<uint8_t> pixel = encode(image.at(x, y));
            if (!rle) {
                out.insert(out.end(), pixel.begin(), pixel.end());
                ++x;
                continue;
            }
            // Only run packets are written, even for a single pixel. The header byte holds the run
            // length less one in seven bits, hence the limit of 128. A row of three red and three
            // green pixels gives 0x82 red, 0x82 green.
            int run = 1;
            while (x + run < w && run < 128 && encode(image.at(x + run, y)) == pixel) ++run;
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), pixel.begin(), pixel.end());
            x += run;
        }
    }
    return out;
}

std::vector<uint8_t> EncodeJpeg(const Image& image, JpegKind kind, int quality) {
    std::vector<uint8_t> source;
    for (const Rgba& p : image.pixels) {
        if (kind == JpegKind::Cmyk) {
            // Stored inverted, as Adobe writes CMYK: full ink reads as 0.
            Append(source, {p.r, p.g, p.b, 255});
        } else {
            Append(source, {p.r, p.g, p.b});
        }
    }
    tjhandle handle = tjInitCompress();
    // A null buffer lets TurboJPEG allocate the output itself, so the bytes are copied into the
    // vector before tjFree releases them. If compression fails, the result is an empty vector.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int format = kind == JpegKind::Cmyk ? TJPF_CMYK : TJPF_RGB;
    // Grey files are fed the same RGB pixels and lose their colour here. The other kinds use
    // 4:4:4, which keeps colour at full resolution and the quadrant edges sharp.
    const int sampling = kind == JpegKind::Grey ? TJSAMP_GRAY : TJSAMP_444;
    const int flags = kind == JpegKind::Progressive ? TJFLAG_PROGRESSIVE : 0;
    std::vector<uint8_t> out;
    if (tjCompress2(handle, source.data(), image.width, 0, image.height, format, &jpeg, &size,
                    sampling, quality, flags) == 0) {
        out.assign(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

std::vector<uint8_t> WithExifOrientation(const std::vector<uint8_t>& jpeg, int orientation) {
    // APP1 "Exif": a little-endian TIFF header and one IFD holding the tag.
    std::vector<uint8_t> app1 = {0xFF, 0xE1, 0,   34, 'E', 'x', 'i', 'f', 0,
                                 0,    'I',  'I', 42, 0,   8,   0,   0,   0};
    // The segment length of 34 written above counts itself (2), the Exif mark (6), the TIFF header
    // (8), this count (2), one entry (12) and the next-directory offset (4). Adding an entry means
    // raising it by 12.
    Put16(app1, 1);       // one entry
    Put16(app1, 0x0112);  // orientation
    Put16(app1, 3);       // SHORT
    Put32(app1, 1);
    // A SHORT fills the first half of the four-byte value field; the zero after it fills the rest.
    Put16(app1, static_cast<uint32_t>(orientation));
    Put16(app1, 0);
    Put32(app1, 0);  // no next IFD
    std::vector<uint8_t> out = app1;
    // The two bytes of the start marker go in front of the segment and the remainder after it, so
    // the input must hold at least two bytes.
    out.insert(out.begin(), jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::vector<uint8_t> WithStrayBytesBeforeFrame(const std::vector<uint8_t>& jpeg) {
    std::vector<uint8_t> out = jpeg;
    // Looks for the first baseline (C0) or progressive (C2) frame marker past the start marker.
    // Without a match the bytes come back unchanged. The break matters: after the insert the same
    // marker sits two bytes further on and would be found again.
    for (size_t i = 2; i + 1 < out.size(); ++i) {
        if (out[i] == 0xFF && (out[i + 1] == 0xC0 || out[i + 1] == 0xC2)) {
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), 2, 0x00);
            break;
        }
    }
    return out;
}

std::vector<uint8_t> JpegHeaderOnly(int width, int height, bool progressive) {
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, static_cast<uint8_t>(progressive ? 0xC2 : 0xC0),
                                0,    17,   8};
    // The frame header is big-endian and puts height before width: 3000 x 2000 is stored as 07 D0
    // 0B B8. Its length of 17 is 8 fixed bytes plus 3 for each of the three components.
    Append(out, {static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                 static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 3});
    for (uint8_t c = 1; c <= 3; ++c) Append(out, {c, 0x11, 0});
    return out;
}

ScratchFolder::ScratchFolder() {
    // mkdtemp replaces the X's in place, so it needs a writable string. If it fails, path_ stays
    // empty.
    std::string pattern = (std::filesystem::temp_directory_path() / "tidepool-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Restoring the owner's rights comes first, since a folder without write permission cannot be
    // emptied. The error_code overloads report failures without throwing, as a destructor should
    // not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path file = path_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the path is returned.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

std::string ScratchFolder::Write(const std::string& name, const std::string& text) const {
    return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

bool StartIn(const ScratchFolder& folder, Device* device) {
    // Kept in a named string because the properties hold a bare pointer into it, which must stay
    // valid through SaverCreate.
    const std::string dir = folder.path().string();
    HostProperties properties{};
    properties.device = static_cast<void*>(device);  // the portable host passes a tp::Device*
    properties.viewWidth = 640;
    properties.viewHeight = 480;
    properties.addonDirectory = dir.c_str();  // copied by Create
    // The two calls signal success differently, 0 for create and 1 for begin. Begin is skipped
    // when create fails.
    return SaverCreate(gSaver, &properties) == 0 && SaverBegin(gSaver) == 1;
}

Rgba SlotPixel(const uint8_t* slot, int x, int y) {
    // Rows are 256 pixels of four bytes, so (1, 2) starts at byte (2 * 256 + 1) * 4 = 2052. Blue
    // is stored first, hence the swapped indices.
    const uint8_t* p = slot + (static_cast<size_t>(y) * 256 + x) * 4;
    return Rgba{p[2], p[1], p[0], p[3]};
}

}  // namespace tp::test
