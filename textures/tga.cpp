/*
 * Decodes a TGA held in memory into a top-down BGRA picture. DecodeTga checks the header and the
 * size limit before it allocates, finds the colour map if there is one, then unpacks the pixels in
 * file order into a temporary buffer, where PixelReader converts each stored pixel. A last pass
 * moves the rows, and if need be the columns, to suit the corner the file starts from.
 */
#include "textures/tga.h"

#include <cstring>

namespace tp {
namespace {

uint32_t Le16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8));
}

// One 15/16-bit pixel ARRRRRGGGGGBBBBB, each 5-bit channel widened by
// repeating its top bits, as image loaders do.
void Expand555(uint32_t v, uint8_t* bgra) {
    // So 0 stays 0, 16 becomes 132 and 31 becomes 255, where a plain shift would stop at 248.
    const auto widen = [](uint32_t c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
    bgra[0] = widen(v & 31);
    bgra[1] = widen((v >> 5) & 31);
    bgra[2] = widen((v >> 10) & 31);
    bgra[3] = 255;
}

// Turns one stored pixel of `depth` bits into BGRA.
struct PixelReader {
    int type;  // 1 mapped, 2 true colour, 3 grey (run-length bit removed)
    int depth;
    bool alpha;  // 32-bit pixels carry alpha
    // Points into the caller's file bytes and is not owned; null when the file has no map.
    const uint8_t* map;
    uint32_t mapLength, mapDepth;

    bool Read(const uint8_t* p, uint8_t* bgra) const {
        switch (type) {
            case 1: {
                const uint32_t index = p[0];
                // DecodeTga has checked that mapLength entries lie inside the file, so this test
                // keeps the lookup in bounds.
                if (index >= mapLength) return false;
                // A 15-bit entry fills two bytes, (15 + 7) / 8. alpha is false for mapped files,
                // whose depth is 8, so 32-bit entries come out opaque.
                return Direct(map + size_t{index} * ((mapDepth + 7) / 8), mapDepth, alpha, bgra);
            }
            case 2:
                return Direct(p, static_cast<uint32_t>(depth), alpha, bgra);
            default:
                bgra[0] = bgra[1] = bgra[2] = p[0];
                bgra[3] = depth == 16 ? p[1] : 255;
                return true;
        }
    }

    static bool Direct(const uint8_t* p, uint32_t bits, bool alpha, uint8_t* bgra) {
        switch (bits) {
            case 15:
            case 16:
                Expand555(Le16(p), bgra);
                return true;
            case 24:
                bgra[0] = p[0], bgra[1] = p[1], bgra[2] = p[2], bgra[3] = 255;
                return true;
            case 32:
                bgra[0] = p[0], bgra[1] = p[1], bgra[2] = p[2], bgra[3] = alpha ? p[3] : 255;
                return true;
        }
        return false;
    }
};

}  // namespace

bool DecodeTga(const uint8_t* bytes, size_t size, uint64_t maxBytes, Picture* out) {
    *out = Picture{};
    if (bytes == nullptr || size < 18) return false;
    const uint32_t idLength = bytes[0], mapType = bytes[1], type = bytes[2];
    const uint32_t mapFirst = Le16(bytes + 3), mapLength = Le16(bytes + 5), mapDepth = bytes[7];
    const uint32_t width = Le16(bytes + 12), height = Le16(bytes + 14);
    const int depth = bytes[16];
    const uint8_t descriptor = bytes[17];
    const bool rle = type >= 9;
    const int base = static_cast<int>(rle ? type - 8 : type);
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
    if (width == 0 || height == 0 || mapType > 1) return false;
    // Worked out in 64 bits and before any allocation: 65535 x 65535 x 4 does not fit in 32.
    if (uint64_t{width} * height * 4 > maxBytes) return false;

    bool depthOk = false;
    switch (base) {
        case 1:
            depthOk = mapType == 1 && depth == 8 && mapLength > 0 &&
                      (mapDepth == 15 || mapDepth == 16 || mapDepth == 24 || mapDepth == 32);
            break;
        case 2:
            depthOk = depth == 15 || depth == 16 || depth == 24 || depth == 32;
            break;
        case 3:
            depthOk = depth == 8 || depth == 16;
            break;
    }
    if (!depthOk) return false;

    size_t at = 18 + idLength;
    const uint8_t* map = nullptr;
    // A true-colour or grey file may carry a map too; it is stepped over to reach the pixels.
    if (mapType == 1) {
        const size_t mapBytes = size_t{mapLength} * ((mapDepth + 7) / 8);
        // The ID length alone can put at past the end, so that is tested first; size - at would
        // wrap otherwise.
        if (at > size || size - at < mapBytes) return false;
        map = bytes + at;
        at += mapBytes;
    }
    // An index counts from the map's first entry.
    if (base == 1 && mapFirst != 0) return false;
    const PixelReader reader{base, depth,     (descriptor & 0x0F) != 0 && depth == 32,
                             map,  mapLength, mapDepth};
    const size_t pixelBytes = static_cast<size_t>((depth + 7) / 8);
    const size_t count = size_t{width} * height;

    // The pixels in stored order first, then placed by the origin.
    std::vector<uint8_t> stored(count * 4);
    size_t done = 0;
    while (done < count) {
        size_t run = 1;
        bool repeat = false;
        if (rle) {
            if (at >= size) return false;
            const uint8_t packet = bytes[at++];
            // The low seven bits hold the count less one: 0x83 repeats one pixel four times, 0x03
            // is followed by four separate pixels.
            run = (packet & 0x7F) + 1u;
            repeat = (packet & 0x80) != 0;
            if (run > count - done) run = count - done;  // a run past the end is cut
        }
        if (repeat) {
            if (size - at < pixelBytes) return false;
            uint8_t pixel[4];
            if (!reader.Read(bytes + at, pixel)) return false;
            at += pixelBytes;
            for (size_t i = 0; i < run; ++i) std::memcpy(&stored[(done + i) * 4], pixel, 4);
        } else {
            // Uncompressed data comes through here one pixel at a time, with run still 1.
            if (at > size || (size - at) / pixelBytes < run) return false;
            for (size_t i = 0; i < run; ++i, at += pixelBytes)
                if (!reader.Read(bytes + at, &stored[(done + i) * 4])) return false;
        }
        done += run;
    }

    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    // Filled in only now, so that each failure above leaves *out empty.
    out->width = width;
    out->height = height;
    out->bgra.resize(count * 4);
    const size_t row = size_t{width} * 4;
    for (uint32_t y = 0; y < height; ++y) {
        // With three rows stored bottom-up, output row 0 takes stored row 2.
        const uint8_t* src = &stored[(topDown ? y : height - 1 - y) * row];
        uint8_t* dst = &out->bgra[y * row];
        if (!rightToLeft) {
            std::memcpy(dst, src, row);
            continue;
        }
        for (size_t x = 0; x < width; ++x) std::memcpy(dst + x * 4, src + (width - 1 - x) * 4, 4);
    }
    return true;
}

}  // namespace tp
