// The two lockable textures the CPU renders into, and the full-screen quad
// that shows them.
#pragma once

#include <cstdint>

#include "shell/device/device.h"

namespace tp {

struct RenderTargets {
    Texture* texture[2] = {nullptr, nullptr};  // index frameCounter % 2 is the previous frame
    int32_t targetWidth = 0;                   // pixels, shared by both targets
    int32_t targetHeight = 0;                  // pixels
};

// One vertex of the presentation quad: XYZRHW | DIFFUSE | TEX1, 28 bytes.
struct PresentVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(PresentVertex) == 28);

inline constexpr uint32_t kPresentFvf = kFvfXyzRhw | kFvfDiffuse | kFvfTex1;  // 0x144

bool CreateRenderTargets();
void SetFrameState();
DeviceResult PresentFrame();
void ReleaseRenderTargets();

}  // namespace tp
