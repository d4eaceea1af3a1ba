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

// Releases any targets still held, then makes two of the size the quality
// level gives (an unknown level becomes 0 and stays).
bool CreateRenderTargets(RenderTargets& targets, Device* device, Tunables& tunables);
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
