#include "textures/image_header.h"

#include <algorithm>
#include <cstring>

namespace tp {
namespace {

uint32_t Le16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
uint32_t Le24(const uint8_t* p) {
    return Le16(p) | (uint32_t{p[2]} << 16);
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
    return TiffOrientation(b + 6, size - 6);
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

uint32_t Be16(const uint8_t* p) {
    return (p[0] << 8) | p[1];
}
uint32_t Be32(const uint8_t* p) {
    return (Be16(p) << 16) | Be16(p + 2);
}

// A JPEG ends early when its last scan's data runs to the end of the file
// with no marker after it. Data after the end marker (a phone's appended
// video) does not count.
bool JpegEndsEarly(const uint8_t* b, size_t size) {
    size_t p = 2;
    while (p + 2 <= size) {
        if (b[p] != 0xFF) return false;  // not a marker where one belongs: the loader decides
        const uint8_t marker = b[p + 1];
        if (marker == 0xFF) {
            ++p;
            continue;
        }
        if (marker == 0xD9) return false;
        p += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (p + 2 > size) return true;
        const size_t length = Be16(b + p);
        if (length < 2 || p + length > size) return true;
        p += length;
        if (marker != 0xDA) continue;
        // Entropy-coded data: the next marker is 0xFF followed by neither a
        // stuffed 0 nor a restart marker.
        for (;;) {
            const void* hit = std::memchr(b + p, 0xFF, size - p);
            if (hit == nullptr) return true;
            p = static_cast<size_t>(static_cast<const uint8_t*>(hit) - b);
            if (p + 1 >= size) return true;
            const uint8_t next = b[p + 1];
            if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
                p += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
    }
    return true;  // the file stops before the end marker
}

// PNG: chunk by chunk to IEND.
bool PngEndsEarly(const uint8_t* b, size_t size) {
    size_t p = 8;
    while (p + 12 <= size) {
        const size_t length = Be32(b + p);
        if (std::memcmp(b + p + 4, "IEND", 4) == 0) return false;
        if (length > size - p - 12) return true;
        p += 12 + length;
    }
    return true;
}

// ISO base media (HEIF, AVIF): each top-level box inside the file.
bool BoxesEndEarly(const uint8_t* b, size_t size) {
    size_t p = 0;
    while (p + 8 <= size) {
        uint64_t length = Be32(b + p);
        if (length == 1) {
            if (p + 16 > size) return true;
            length = (uint64_t{Be32(b + p + 8)} << 32) | Be32(b + p + 12);
        } else if (length == 0) {
            return false;  // to the end of the file
        }
        if (length < 8 || length > size - p) return length > size - p;
        p += static_cast<size_t>(length);  // at most size - p, just checked
    }
    return p != size;
}

// One ISO base media box inside [.., limit): its type and its payload.
struct Box {
    const uint8_t* type = nullptr;
    size_t body = 0, end = 0;
};

bool ReadBox(const uint8_t* b, size_t at, size_t limit, Box* box) {
    if (at > limit || limit - at < 8) return false;
    uint64_t length = Be32(b + at);
    size_t header = 8;
    if (length == 1) {
        if (limit - at < 16) return false;
        length = (uint64_t{Be32(b + at + 8)} << 32) | Be32(b + at + 12);
        header = 16;
    } else if (length == 0) {
        length = limit - at;  // to the end
    }
    if (length < header || length > limit - at) return false;
    box->type = b + at + 4;
    box->body = at + header;
    box->end = at + static_cast<size_t>(length);
    return true;
}

bool IsBox(const Box& box, const char* type) {
    return std::memcmp(box.type, type, 4) == 0;
}

// The image sizes (`ispe`) among a HEIF's item properties, by their place
// in the property container (1 for the first), and the associations.
constexpr size_t kMaxProperties = 256;
struct ItemSizes {
    uint32_t width[kMaxProperties + 1] = {};
    uint32_t height[kMaxProperties + 1] = {};
    Box associations;  // `ipma`; type null when there is none
};

void ReadProperties(const uint8_t* b, const Box& iprp, ItemSizes* sizes) {
    Box child;
    for (size_t at = iprp.body; ReadBox(b, at, iprp.end, &child); at = child.end) {
        if (IsBox(child, "ipma")) sizes->associations = child;
        if (!IsBox(child, "ipco")) continue;
        Box property;
        size_t index = 1;
        for (size_t p = child.body; index <= kMaxProperties && ReadBox(b, p, child.end, &property);
             p = property.end, ++index) {
            if (IsBox(property, "ispe") && property.end - property.body >= 12) {
                sizes->width[index] = Be32(b + property.body + 4);  // after version and flags
                sizes->height[index] = Be32(b + property.body + 8);
            }
        }
    }
}

// The `ispe` size associated with `item`; false when it has none.
bool SizeOfItem(const uint8_t* b, const ItemSizes& sizes, uint32_t item, uint32_t* width,
                uint32_t* height) {
    const Box& ipma = sizes.associations;
    if (ipma.type == nullptr || ipma.end - ipma.body < 8) return false;
    const uint8_t version = b[ipma.body];
    const bool wideIndex = (b[ipma.body + 3] & 1) != 0;
    const uint32_t entries = Be32(b + ipma.body + 4);
    size_t p = ipma.body + 8;
    for (uint32_t e = 0; e < entries; ++e) {
        const size_t idBytes = version < 1 ? 2 : 4;
        if (ipma.end - p < idBytes + 1) return false;
        const uint32_t id = version < 1 ? Be16(b + p) : Be32(b + p);
        const uint32_t count = b[p + idBytes];
        p += idBytes + 1;
        const size_t each = wideIndex ? 2 : 1;
        if ((ipma.end - p) / each < count) return false;
        for (uint32_t a = 0; a < count; ++a, p += each) {
            if (id != item) continue;
            const uint32_t index = wideIndex ? Be16(b + p) & 0x7FFF : b[p] & 0x7Fu;
            if (index == 0 || index > kMaxProperties || sizes.width[index] == 0) continue;
            *width = sizes.width[index];
            *height = sizes.height[index];
            return true;
        }
    }
    return false;
}

// The size a HEIF or AVIF states for its primary picture, before anything
// is decoded: the `ispe` property of the item `pitm` names, else the
// largest `ispe` in the file (none: 0 x 0, and the loader's own report is
// all there is to go by).
void ReadItemSize(const uint8_t* b, size_t size, ImageHeader* header) {
    Box top;
    size_t at = 0;
    while (ReadBox(b, at, size, &top) && !IsBox(top, "meta")) at = top.end;
    if (top.type == nullptr || !IsBox(top, "meta")) return;
    ItemSizes sizes;
    bool hasPrimary = false;
    uint32_t primary = 0;
    Box child;
    for (size_t p = top.body + 4; ReadBox(b, p, top.end, &child); p = child.end) {  // a full box
        if (IsBox(child, "pitm") && child.end - child.body >= 6) {
            const bool wide = b[child.body] != 0;
            hasPrimary = !wide || child.end - child.body >= 8;
            if (hasPrimary) primary = wide ? Be32(b + child.body + 4) : Be16(b + child.body + 4);
        }
        if (IsBox(child, "iprp")) ReadProperties(b, child, &sizes);
    }
    if (hasPrimary && SizeOfItem(b, sizes, primary, &header->width, &header->height)) return;
    uint64_t largest = 0;
    for (size_t i = 1; i <= kMaxProperties; ++i) {
        const uint64_t area = uint64_t{sizes.width[i]} * sizes.height[i];
        if (area <= largest) continue;
        largest = area;
        header->width = sizes.width[i];
        header->height = sizes.height[i];
    }
}

bool IsHeifBrand(const uint8_t* brand) {
    static const char* const kBrands[] = {"heic", "heix", "hevc", "hevx",
                                          "heim", "heis", "mif1", "msf1"};
    for (const char* known : kBrands) {
        if (std::memcmp(brand, known, 4) == 0) return true;
    }
    return false;
}

// The size in a WebP's first chunk.
void ReadWebpSize(const uint8_t* b, size_t size, ImageHeader* header) {
    if (size >= 30 && std::memcmp(b + 12, "VP8X", 4) == 0) {
        header->width = 1 + Le24(b + 24);
        header->height = 1 + Le24(b + 27);
    } else if (size >= 30 && std::memcmp(b + 12, "VP8 ", 4) == 0) {
        header->width = Le16(b + 26) & 0x3FFF;
        header->height = Le16(b + 28) & 0x3FFF;
    } else if (size >= 25 && std::memcmp(b + 12, "VP8L", 4) == 0 && b[20] == 0x2F) {
        const uint32_t bits = Le32(b + 21);
        header->width = 1 + (bits & 0x3FFF);
        header->height = 1 + ((bits >> 14) & 0x3FFF);
    }
}

}  // namespace

const char* ImageFormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Jpeg:
            return "JPEG";
        case ImageFormat::Bmp:
            return "BMP";
        case ImageFormat::Tga:
            return "TGA";
        case ImageFormat::Png:
            return "PNG";
        case ImageFormat::Gif:
            return "GIF";
        case ImageFormat::Tiff:
            return "TIFF";
        case ImageFormat::Webp:
            return "WebP";
        case ImageFormat::Heif:
            return "HEIF";
        case ImageFormat::Avif:
            return "AVIF";
        case ImageFormat::None:
            break;
    }
    return "unknown";
}

int TiffOrientation(const uint8_t* tiff, size_t n) {
    if (n < 8) return 0;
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

ImageHeader ReadPictureHeader(const uint8_t* b, size_t size, const char* path) {
    ImageHeader header = ReadImageHeader(b, size, path);
    if (header.format == ImageFormat::Jpeg) {
        header.endsEarly = JpegEndsEarly(b, size);
        return header;
    }
    if (header.format != ImageFormat::None) return header;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 24 && std::memcmp(b, kPng, 8) == 0 && std::memcmp(b + 12, "IHDR", 4) == 0) {
        header.format = ImageFormat::Png;
        header.width = Be32(b + 16);
        header.height = Be32(b + 20);
        header.accepted = header.width > 0 && header.height > 0;
        header.endsEarly = PngEndsEarly(b, size);
    } else if (size >= 10 &&
               (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) {
        header.format = ImageFormat::Gif;
        header.width = Le16(b + 6);
        header.height = Le16(b + 8);
        header.accepted = true;
    } else if (size >= 8 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0)) {
        header.format = ImageFormat::Tiff;
        header.accepted = true;
    } else if (size >= 16 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) {
        header.format = ImageFormat::Webp;
        header.accepted = true;
        ReadWebpSize(b, size, &header);
        header.endsEarly = uint64_t{Le32(b + 4)} + 8 > size;
    } else if (size >= 16 && std::memcmp(b + 4, "ftyp", 4) == 0) {
        // The major brand, else the first compatible brand that says.
        const size_t boxEnd = std::min<size_t>(Be32(b), size);
        bool avif = false, heif = false;
        for (size_t at = 8; at + 4 <= boxEnd; at += at == 8 ? 8 : 4) {
            avif =
                avif || std::memcmp(b + at, "avif", 4) == 0 || std::memcmp(b + at, "avis", 4) == 0;
            heif = heif || IsHeifBrand(b + at);
        }
        if (avif || heif) {
            header.format = avif && (std::memcmp(b + 8, "avif", 4) == 0 ||
                                     std::memcmp(b + 8, "avis", 4) == 0 || !heif)
                                ? ImageFormat::Avif
                                : ImageFormat::Heif;
            header.accepted = true;
            header.endsEarly = BoxesEndEarly(b, size);
            ReadItemSize(b, size, &header);
        }
    }
    // The module's refusal ("PNG content; only JPEG, BMP and TGA are shown")
    // is not the library's.
    if (header.format != ImageFormat::None) header.refusal = nullptr;
    return header;
}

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
