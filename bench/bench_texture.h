// Just enough of a lockable texture for ComposeFrame, for the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tidepool/device.h"

namespace tp {

// One object is both the texture and its surface: GetSurfaceLevel returns the object itself, and
// LockRect points straight into its pixels, so writes need no copying back on unlock.
class BenchTexture final : public Texture, public Surface {
  public:
    BenchTexture(int32_t width, int32_t height)
        : pixels(static_cast<size_t>(width) * height, 0x80808080u) {}
    DeviceResult GetSurfaceLevel(uint32_t, Surface** surface) override {
        *surface = this;
        return kDeviceOk;
    }
    DeviceResult LockRect(LockedRect* locked, uint32_t) override {
        locked->bits = pixels.data();
        return kDeviceOk;
    }
    DeviceResult UnlockRect() override { return kDeviceOk; }
    // Nothing is counted or freed; the object's owner ends its life.
    uint32_t Release() override { return 1; }
    std::vector<uint32_t> pixels;
};

}  // namespace tp
