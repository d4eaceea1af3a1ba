// The image decoder behind CreateTextureFromFileEx in the builds that decode
// on the CPU, with its limits as parameters so that tests can show each one
// take effect: GdkPixbuf's (decoder_gdk.cpp) in the portable build, the
// Windows Imaging Component's (decoder_wic.cpp) in the Windows screensaver.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "tidepool/device.h"

namespace tp {

inline constexpr size_t kDecodeMaxFileBytes = size_t{64} << 20;       // read no more of any file
inline constexpr uint64_t kDecodeMaxWorkBytes = uint64_t{512} << 20;  // refuse decodes needing more

// The file is read, and handed to the loader, this much at a time, so that a
// cancelled decode stops soon. A JPEG chunk also ends before the next scan,
// since each scan of a progressive file costs the loader a pass over the
// whole picture.
inline constexpr size_t kDecodeChunkBytes = size_t{64} << 10;

// The module's three formats are scaled to the requested size here, this
// many rows of the result at a time, so that a cancel is seen between them;
// left to the loader, the scaling is one stretch that nothing interrupts.
// The rows come out as the loader's own scaling of the whole would give.
inline constexpr uint32_t kDecodeScaleStripRows = 16;

struct DecodeLimits {
    size_t maxFileBytes = kDecodeMaxFileBytes;
    uint64_t maxWorkBytes = kDecodeMaxWorkBytes;
    size_t chunkBytes = kDecodeChunkBytes;  // at least 1
    // The library's formats as well as the module's three (by content), with
    // transparency over black; a file that ends early is refused unless
    // acceptEndsEarly is set.
    bool libraryFormats = false;
    bool acceptEndsEarly = false;
    // Rows per strip of that scaling; 0 leaves it to the loader, as a
    // reference for the strips' bytes.
    uint32_t scaleStripRows = kDecodeScaleStripRows;
    // A folder check: whether the file decodes and its size as shown, not
    // its pixels. The JPEG loader decodes at its smallest DCT scale (1/8),
    // the others at their own size, and nothing is cut, scaled, turned or
    // converted; the texture given is a 1 x 1 token. The entropy decoding
    // still reads the whole file, so a file that ends early is still found.
    bool checkOnly = false;
    // Above 0: the picture is first cut about its centre to these
    // proportions (width / height, as shown), then scaled to the requested
    // size; 0 stretches the whole picture, as the module does.
    float cropAspect = 0.0f;
};

// Why a decode gave no picture.
enum class DecodeFailure : uint8_t {
    None,
    Unreadable,  // cannot be opened or read
    NotFile,     // a FIFO, socket, device or folder: never read
    Empty,
    TooLarge,    // past the file size cap
    NotPicture,  // not a format the decoder takes
    NoLoader,    // the format's loader is not installed
    TooBig,      // its decode would pass the memory budget
    Damaged,     // the loader gave up on it
    EndsEarly,   // the file stops before the picture does
    Cancelled,
};

// What a decode found, for the folder check.
struct DecodeReport {
    int format = 0;                            // an ImageFormat
    uint32_t shownWidth = 0, shownHeight = 0;  // the picture's size, turned as shown
    bool endsEarly = false;
    bool turned = false;  // its orientation turns it a quarter
    DecodeFailure failure = DecodeFailure::None;
};

// For a decode off the host's thread: a flag that abandons it (checked
// between chunks and before scaling), and where to note the file it read.
struct DecodeControl {
    const std::atomic<bool>* cancel = nullptr;
    FileIdentity* identity = nullptr;  // valid only when the open succeeded
    DecodeReport* report = nullptr;
};

// Decodes a JPEG, BMP or TGA file (and the library's formats, when asked)
// into a width x height system-memory
// texture, bytes blue, green, red, alpha; null when the file is refused,
// unusable, or the decode was cancelled.
Texture* DecodeImageFile(const char* path, uint32_t width, uint32_t height,
                         const DecodeLimits& limits, const DecodeControl& control = {});

}  // namespace tp
