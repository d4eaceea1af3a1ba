// The two lockable textures the CPU renders into, and the full-screen quad
// that shows them.
#pragma once

#include <cstdint>

#include "tidepool/device.h"

namespace tp {

struct RenderTargets {
    Texture* texture[2] = {nullptr, nullptr};  // index frameCounter % 2 is the previous frame
    int32_t targetWidth = 0;                   // pixels, shared by both targets
    int32_t targetHeight = 0;                  // pixels
};

bool CreateRenderTargets();
void SetFrameState();
DeviceResult PresentFrame();
void ReleaseRenderTargets();

}  // namespace tp
