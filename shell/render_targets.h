// The two lockable textures the CPU renders into, and the full-screen quad
// that shows them.
#pragma once

#include <cstdint>

#include "tidepool/device.h"
#include "tidepool/tunables.h"

namespace tp {

struct RenderTargets {
    Texture* texture[2] = {nullptr, nullptr};  // see NextTarget
    int32_t targetWidth = 0;                   // pixels, shared by both targets
    int32_t targetHeight = 0;                  // pixels
};

// The target frame `frameCounter` renders into and shows; the other one
// holds the previous frame.
constexpr uint32_t NextTarget(uint32_t frameCounter) {
    return (frameCounter + 1u) & 1u;
}
constexpr uint32_t PreviousTarget(uint32_t frameCounter) {
    return frameCounter & 1u;
}

// The largest targets an in-process host may ask for: either side up to
// 16384 and at most 7680 x 4320 pixels in all (4320 x 7680 too). Two such
// targets take 265 MB.
inline constexpr int32_t kMaxFrameSide = 16384;
inline constexpr int64_t kMaxFramePixels = int64_t{7680} * 4320;
// Why width x height cannot be a frame (static text), or null.
const char* FrameSizeRefusal(int64_t width, int64_t height);

// Releases any targets still held, then makes two of the size the quality
// level gives (an unknown level becomes 0 and stays), or of width x height
// when both are given (in-process hosts).
bool CreateRenderTargets(RenderTargets& targets, Device* device, Tunables& tunables,
                         int32_t width = 0, int32_t height = 0);
// Two targets of width x height in place of the run's: the frame that
// `frameCounter` showed, resampled, in the one the next frame reads as its
// previous, the other black. False, with the old targets kept, when the new
// ones cannot be made.
bool ResizeRenderTargets(RenderTargets& targets, Device* device, int32_t width, int32_t height,
                         uint32_t frameCounter);
void SetFrameState(Device* device);
// Shows frame `frameCounter`'s target on a quad of the view's size.
DeviceResult PresentFrame(Device* device, const RenderTargets& targets, uint32_t frameCounter,
                          int32_t viewWidth, int32_t viewHeight);
void ReleaseRenderTargets(RenderTargets& targets);

// Level 0 of a target, locked whole. bits stays null unless the lock holds.
struct LockedTarget {
    Surface* surface = nullptr;
    uint32_t* bits = nullptr;
};
// The two targets of frame `frameCounter`, previous locked before next.
struct LockedFrame {
    LockedTarget previous;
    LockedTarget next;
};
LockedFrame LockFrameTargets(const RenderTargets& targets, uint32_t frameCounter);
// Next is unlocked and released first, then previous: the reverse of the locks.
void UnlockFrameTargets(LockedFrame& frame);

}  // namespace tp
