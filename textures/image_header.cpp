#include "textures/image_header.h"

#include <cstring>

namespace tp {
namespace {

uint32_t Le16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
    return Le16(p) | (Le16(p + 2) << 16);
}
// The size of a signed header field, without overflow at INT32_MIN.
uint32_t Magnitude(uint32_t field) {
    return static_cast<int32_t>(field) < 0 ? 0u - field : field;
}

// Any letter case, as the catalogue matches names.
bool HasTgaName(const char* path) {
    const size_t n = std::strlen(path);
    if (n < 4) return false;
    const char* tail = path + n - 4;
    for (int i = 0; i < 4; ++i) {
        const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] + 32) : tail[i];
        if (c != ".tga"[i]) return false;
    }
    return true;
}

// TGA has no signature: accept only a header whose every field is one the
// format defines.
bool PlausibleTgaHeader(const uint8_t* b, size_t n) {
    if (n < 18) return false;
    const uint8_t mapType = b[1], type = b[2], depth = b[16];
    const bool paletted = type == 1 || type == 9;
    const bool known = paletted || type == 2 || type == 3 || type == 10 || type == 11;
    if (!known || mapType > 1 || (mapType == 1) != paletted) return false;
    if (paletted && (Le16(b + 5) == 0 || depth != 8)) return false;
    const bool depthOk = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    return depthOk && Le16(b + 12) > 0 && Le16(b + 14) > 0;
}

// The orientation tag of an Exif segment (the bytes after APP1's length),
// 0 when it has none; the decoder turns the picture as it says.
int ExifOrientation(const uint8_t* b, size_t size) {
    if (size < 14 || std::memcmp(b, "Exif\0\0", 6) != 0) return 0;
    const uint8_t* tiff = b + 6;
    const size_t n = size - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 0;
    const auto u16 = [&](size_t at) -> uint32_t {
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    const auto u32 = [&](size_t at) -> uint32_t {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    const size_t ifd = u32(4);
    if (ifd > n || n - ifd < 2) return 0;
    const size_t entries = u16(ifd);
    for (size_t i = 0; i < entries; ++i) {
        const size_t at = ifd + 2 + i * 12;
        if (at + 12 > n) break;
        if (u16(at) == 0x0112 && u16(at + 2) == 3) {  // orientation, a SHORT
            const uint32_t value = u16(at + 8);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
        }
    }
    return 0;
}

// The frame header (SOFn) before the first scan, and the orientation tag on
// the way.
void ReadJpegFrame(const uint8_t* b, size_t size, ImageHeader* header) {
    size_t p = 2;
    while (p + 4 <= size) {
        if (b[p] != 0xFF) break;
        const uint8_t marker = b[p + 1];
        if (marker == 0xFF) {  // fill byte
            ++p;
            continue;
        }
        p += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA) break;
        const size_t length = (b[p] << 8) | b[p + 1];
        if (length < 2) break;
        if (marker == 0xE1 && header->jpegOrientation == 0 && p + length <= size)
            header->jpegOrientation = ExifOrientation(b + p + 2, length - 2);
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (p + 7 > size) break;
            header->jpegFrame = marker;
            header->height = (b[p + 3] << 8) | b[p + 4];
            header->width = (b[p + 5] << 8) | b[p + 6];
            // A header cut off before its component count keeps the default.
            if (p + 8 <= size) header->jpegComponents = b[p + 7] > 0 ? b[p + 7] : 1;
            break;
        }
        p += length;
    }
}

}  // namespace

ImageHeader ReadImageHeader(const uint8_t* b, size_t size, const char* path) {
    ImageHeader header;
    if (size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        header.format = ImageFormat::Jpeg;
        header.accepted = true;
        ReadJpegFrame(b, size, &header);
    } else if (size >= 26 && b[0] == 'B' && b[1] == 'M') {
        header.format = ImageFormat::Bmp;
        const uint32_t infoSize = Le32(b + 14);
        if (infoSize == 12) {
            header.width = Le16(b + 18);
            header.height = Le16(b + 20);
        } else {
            header.width = Magnitude(Le32(b + 18));
            header.height = Magnitude(Le32(b + 22));  // negative: stored top-down
        }
        // The loader sizes its colour table and its header buffer (up to the
        // pixel data) from the header before any size check, so a table or a
        // pixel offset past the end of the file would make it allocate
        // gigabytes.
        const bool knownInfo = infoSize == 40 || infoSize == 52 || infoSize == 56 ||
                               infoSize == 64 || infoSize == 108 || infoSize == 124;
        const bool pixelsInFile = Le32(b + 10) <= size;
        const bool tableInFile =
            infoSize == 12 || (size >= 50 && uint64_t{Le32(b + 46)} * 4 <= size);
        header.accepted = pixelsInFile && (infoSize == 12 || knownInfo) && tableInFile;
        if (!pixelsInFile) {
            header.refusal = "BMP whose pixel data would start past the end of the file";
        } else if (infoSize != 12 && !knownInfo) {
            header.refusal = "BMP with a header of a size the loader does not know";
        } else if (!tableInFile) {
            header.refusal = "BMP whose colour table runs past the end of the file";
        }
    } else if (path != nullptr && HasTgaName(path) && PlausibleTgaHeader(b, size)) {
        header.format = ImageFormat::Tga;
        header.accepted = true;
        header.width = Le16(b + 12);
        header.height = Le16(b + 14);
    } else if (size == 0) {
        header.refusal = "an empty file";
    } else if (size >= 2 && b[0] == 'B' && b[1] == 'M') {
        header.refusal = "truncated BMP header";
    } else if (size >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) {
        header.refusal = "PNG content; only JPEG, BMP and TGA are shown";
    } else if (size >= 4 && std::memcmp(b, "GIF8", 4) == 0) {
        header.refusal = "GIF content; only JPEG, BMP and TGA are shown";
    } else if (path != nullptr && HasTgaName(path) && size >= 18) {
        header.refusal = "not a TGA, BMP or JPEG (its header fits none of them)";
    } else {
        header.refusal = "not a JPEG, BMP or TGA (its content is none of them)";
    }
    if (header.format == ImageFormat::Jpeg && header.jpegFrame == 0)
        header.refusal = "damaged JPEG (no frame header)";
    return header;
}

}  // namespace tp
