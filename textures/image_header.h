// What an image file's first bytes say: its format, recognised from its own
// bytes (TGA, which has no signature, by its name and a plausible header),
// and the size its header claims. The decoder trusts no other reading, so
// only these formats can reach an image loader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tp {

// The module's three, then the formats only the library reads.
enum class ImageFormat { None, Jpeg, Bmp, Tga, Png, Gif, Tiff, Webp, Heif, Avif };

struct ImageHeader {
    ImageFormat format = ImageFormat::None;  // by signature (TGA: by name and a plausible header)
    bool accepted = false;                   // the decoder hands the bytes to that format's loader
    uint32_t width = 0;                      // the size the header claims; 0 where it names none
    uint32_t height = 0;
    uint8_t jpegFrame = 0;    // JPEG: the frame marker (0xC0 baseline, 0xC2 progressive), 0 if none
    int jpegComponents = 4;   // JPEG: colour components of the frame
    int jpegOrientation = 0;  // JPEG: Exif orientation 1..8, 0 without the tag
    bool endsEarly = false;   // the library's reading: the file stops inside the picture
    // Why these bytes give no picture, as far as the header tells: the
    // decoder's refusal (not accepted), or a JPEG without a frame header for
    // its loader to find. Null when they may give one.
    const char* refusal = nullptr;

    // Only sequential frames decode without a whole-image coefficient buffer.
    bool NeedsCoefficientBuffer() const { return jpegFrame != 0xC0 && jpegFrame != 0xC1; }
};

// Reads the header from the first size bytes of the file at path (the name
// only matters for TGA; null is no name).
ImageHeader ReadImageHeader(const uint8_t* bytes, size_t size, const char* path);

// The library's reading of a whole file: the module's three as above, and
// PNG, GIF, TIFF, WebP, HEIF and AVIF by their signatures. Also says whether
// the file ends before its picture does (a download cut short), which the
// loaders would show as a grey or partial picture.
ImageHeader ReadPictureHeader(const uint8_t* bytes, size_t size, const char* path);

// The orientation tag (1..8) of the first directory of a TIFF structure (a
// TIFF file, or an Exif block after its "Exif\0\0"); 0 without one.
int TiffOrientation(const uint8_t* tiff, size_t size);

// Whether an Exif orientation turns the picture a quarter (5 to 8: its
// stored sides swap as shown); 1 to 4 at most mirror or half-turn it, and 0
// or any other value leaves it as stored.
inline bool TurnsAQuarter(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// A short name of the format, for messages ("JPEG", "PNG", ...).
const char* ImageFormatName(ImageFormat format);

}  // namespace tp
