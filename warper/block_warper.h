// Renders one block of the next frame from four warp nodes, the 256 x 256
// image and the previous frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "motion/warp_grid.h"
#include "simd/simd.h"
#include "warper/image_size.h"

namespace tp {

inline constexpr int32_t kWarpImageSize = 256;  // the module's image side, in texels

// Adds the same whole number of periods to four corner coordinates so that
// the smallest lies between 2^29 and 2^30 when it was negative; leaves them
// alone otherwise (NaN included).
void ShiftPeriod(float* a, float* b, float* c, float* d);

// The N x N image as N rows of N + 1 pairs: pair (r, c) is texel (r, c)
// and the one below it, row 0 below row N - 1, and column N repeats column
// 0. One 128-bit load at pair (r, c) then gives all four bilinear texels and
// the wrap needs no masking. The packed paths read only this copy. Its
// buffer is made when N is set (at a start), never per frame.
class PaddedImage {
  public:
    // The module's N = 256 unless told otherwise.
    explicit PaddedImage(int imageLog2 = kMinImageLog2) { Resize(imageLog2); }
    ~PaddedImage();
    PaddedImage(const PaddedImage&) = delete;
    PaddedImage& operator=(const PaddedImage&) = delete;
    PaddedImage(PaddedImage&& other) noexcept;
    PaddedImage& operator=(PaddedImage&& other) noexcept;

    // A buffer for N = 2^imageLog2 (kept when it has that size already);
    // false, with none, when it cannot be had.
    bool Resize(int imageLog2);
    int log2() const { return log2_; }
    int32_t size() const { return int32_t{1} << log2_; }
    int32_t pitch() const { return size() + 1; }  // pairs per row
    size_t texels() const { return 2 * size_t(pitch()) * size_t(size()); }
    uint32_t* texel() { return texel_; }
    const uint32_t* texel() const { return texel_; }

  private:
    uint32_t* texel_ = nullptr;
    int log2_ = 0;
};
void PadImage(const uint32_t* image, PaddedImage* padded);  // the plain reference

// A cross-fade changes the image every frame, so the copy is remade as often.
using PadKernel = void (*)(const uint32_t* image, PaddedImage* padded);
void PadImageSse2(const uint32_t* image, PaddedImage* padded);  // builds with the SSE2 path
void PadImageAvx2(const uint32_t* image, PaddedImage* padded);  // builds with the AVX2 path
void PadImageNeon(const uint32_t* image, PaddedImage* padded);  // builds with the NEON path

struct RowKernels;  // warper/row_kernels.h

// The warper's kernels of one path, chosen once per start: the row loops
// and the padded copy they read, each its path's own or that of the widest
// narrower path that has one (in the end the scalar loops and PadImage).
// They come as one record so that no caller can take one without the other.
struct WarpKernels {
    const RowKernels* rows;
    PadKernel pad;
};
WarpKernels WarpKernelsFor(SimdPath path);
// The scalar loops and the plain copy: what a fresh ComposeState holds.
WarpKernels ScalarWarpKernels();

// One block of the next frame: its four corner nodes, its pixels, the image
// it samples and the frames it reads and writes.
struct BlockJob {
    WarpNode topLeft{}, topRight{}, bottomLeft{}, bottomRight{};
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels x0 <= x < x1, y0 <= y < y1
    const uint32_t* image = nullptr;         // N x N; nothing is drawn without it
    int imageLog2 = kMinImageLog2;           // log2(N)
    const PaddedImage* padded = nullptr;     // the image's padded copy, for the packed loops
    const uint32_t* previous = nullptr;      // the previous frame; not read when prevWeight is 0
    uint32_t* destination = nullptr;         // nothing is drawn without it
    int32_t stride = 0;                      // pixels per row of both frames
    int32_t prevWeight = 0;                  // 0 copies the sample
    int32_t texelWeight = 0;
    uint8_t bilinear = 0;  // 0: nearest texel
};

// The plain scalar renderer, reading `image` directly (never `padded`). It
// is the reference every faster path must match byte for byte.
void WarpBlockReference(const BlockJob& job);

// The block through the row loops chosen for the run. Packed loops without
// `padded` fall back to the scalar ones.
void WarpBlockDispatch(const RowKernels& kernels, const BlockJob& job);

}  // namespace tp
