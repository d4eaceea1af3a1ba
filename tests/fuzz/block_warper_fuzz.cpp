// The block warper with arbitrary node values (NaN, infinities, huge
// values) and arbitrary block bounds inside a small frame, through every
// pixel path this CPU has. The frames are allocated to their exact size, so ASan catches
// anything outside them; inside, every pixel outside the block must keep its
// sentinel, and the packed paths must give the scalar path's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/fuzz/block_warper_input.h"
#include "warper/block_warper.h"

namespace {

constexpr uint32_t kSentinel = 0xA5C3E10Fu;

uint32_t gImage[256 * 256];
tp::PaddedImage gPadded;

void Fail(const char* what, int32_t x, int32_t y, const char* path) {
    std::fprintf(stderr, "%s at (%d, %d), path %s\n", what, x, y, path);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (uint32_t i = 0; i < 256 * 256; ++i) gImage[i] = i * 2654435761u;
    tp::PadImage(gImage, &gPadded);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tp::fuzz::WarperInput in{};
    std::memcpy(&in, data, size < sizeof in ? size : sizeof in);
    const int32_t width = 1 + in.width % 64, height = 1 + in.height % 64;
    const int32_t x0 = in.x0 % (width + 1), x1 = in.x1 % (width + 1);
    const int32_t y0 = in.y0 % (height + 1), y1 = in.y1 % (height + 1);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);

    std::unique_ptr<uint32_t[]> previous(new uint32_t[pixels]);
    for (size_t i = 0; i < pixels; ++i) previous[i] = static_cast<uint32_t>(i) * 40503u;
    std::unique_ptr<uint32_t[]> reference;

    for (tp::SimdPath path : tp::kSimdPaths) {
        if (!tp::SimdPathAvailable(path)) continue;
        const char* name = tp::SimdPathName(path);
        std::unique_ptr<uint32_t[]> destination(new uint32_t[pixels]);
        for (size_t i = 0; i < pixels; ++i) destination[i] = kSentinel;
        tp::BlockJob job;
        job.topLeft = in.corner[0];
        job.topRight = in.corner[1];
        job.bottomLeft = in.corner[2];
        job.bottomRight = in.corner[3];
        job.x0 = x0;
        job.y0 = y0;
        job.x1 = x1;
        job.y1 = y1;
        job.image = gImage;
        job.padded = &gPadded;
        job.previous = previous.get();
        job.destination = destination.get();
        job.stride = width;
        job.prevWeight = in.prevWeight;
        job.texelWeight = in.texelWeight;
        job.bilinear = in.bilinear;
        if (path == tp::SimdPath::Scalar) {
            tp::WarpBlockReference(job);
        } else {
            tp::WarpBlockDispatch(*tp::WarpKernelsFor(path).rows, job);
        }
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const size_t at = static_cast<size_t>(y) * width + x;
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                if (!inside && destination[at] != kSentinel) {
                    Fail("pixel outside the block written", x, y, name);
                }
                if (reference && destination[at] != reference[at]) {
                    Fail("pixel differs from the scalar path", x, y, name);
                }
            }
        }
        if (!reference) reference = std::move(destination);
    }
    return 0;
}
