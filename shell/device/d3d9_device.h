// Between the Direct3D 9 adapter and the D3DX decoder (Windows build only).
#pragma once

#include <d3d9.h>

#include "tidepool/device.h"

namespace tp {

// The host's device behind one of ours; null for null.
IDirect3DDevice9* NativeDevice(Device* device);

// Takes over the caller's reference to a texture. On failure the reference
// is released and the result is null.
Texture* WrapTexture(IDirect3DTexture9* native);

}  // namespace tp
