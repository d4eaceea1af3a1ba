#!/usr/bin/env bash
# A host built against the installed headers alone: they stand on their own,
# host.h is plain C, and a device written to today's contract still builds
# (a new pure virtual function would break it).
set -euo pipefail
build=$1 cxx=$2 cc=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
# The headers are the dev component, which the runtime package leaves out.
cmake --install "$build" --prefix "$prefix" --component dev >/dev/null
inc="$prefix/include"
echo '#include <tidepool/host.h>' | "$cc" -std=c99 -Wall -Werror -fsyntax-only -I"$inc" -x c -
"$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$inc" -x c++ - <<'HOST'
#include <tidepool/device.h>
#include <tidepool/host.h>

namespace {

class HostDevice final : public tp::Device {
  public:
    tp::DeviceResult Clear(uint32_t, uint32_t, float, uint32_t) override { return tp::kDeviceOk; }
    tp::DeviceResult SetRenderState(tp::RenderState, uint32_t) override { return tp::kDeviceOk; }
    tp::DeviceResult SetPixelShaderNone() override { return tp::kDeviceOk; }
    tp::DeviceResult SetTextureStageState(uint32_t, tp::TextureStageState, uint32_t) override {
        return tp::kDeviceOk;
    }
    tp::DeviceResult SetSamplerState(uint32_t, tp::SamplerState, uint32_t) override {
        return tp::kDeviceOk;
    }
    tp::DeviceResult SetTexture(uint32_t, tp::Texture*) override { return tp::kDeviceOk; }
    tp::DeviceResult SetFVF(uint32_t fvf) override {
        return fvf == tp::kPresentFvf ? tp::kDeviceOk : tp::kDeviceFail;
    }
    tp::DeviceResult DrawPrimitiveUP(tp::PrimitiveType, uint32_t, const void* vertices,
                                     uint32_t stride) override {
        const auto* quad = static_cast<const tp::PresentVertex*>(vertices);
        return stride == sizeof(tp::PresentVertex) && quad[0].rhw > 0 ? tp::kDeviceOk
                                                                       : tp::kDeviceFail;
    }
    tp::DeviceResult CreateTexture(uint32_t, uint32_t, uint32_t, uint32_t, tp::Format, tp::Pool,
                                   tp::Texture** texture) override {
        *texture = nullptr;
        return tp::kDeviceFail;
    }
};

}  // namespace

int main() {
    HostDevice device;
    HostProperties properties{};
    properties.device = static_cast<tp::Device*>(&device);
    return properties.device != nullptr ? 0 : 1;
}
HOST
echo "installed headers ok"
