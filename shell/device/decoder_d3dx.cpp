// The image decoder: D3DX's own file loader, arguments passed as given.
#include <d3dx9.h>

#include "shell/device/d3d9_device.h"
#include "textures/texture_from_file.h"

namespace tp {

// The filter arguments reach D3DX as plain numbers, so the core's constant must equal D3DX's.
static_assert(kDecodeFilterLinear == D3DX_FILTER_LINEAR);

// The two void pointers are cast unchecked: they must be null or point to a D3DXIMAGE_INFO and a
// PALETTEENTRY array.
DeviceResult CreateTextureFromFileEx(Device* device, const char* path, uint32_t width,
                                     uint32_t height, uint32_t mipLevels, uint32_t usage,
                                     Format format, Pool pool, uint32_t filter, uint32_t mipFilter,
                                     uint32_t colorKey, void* sourceInfo, void* palette,
                                     Texture** texture) {
    *texture = nullptr;
    IDirect3DTexture9* decoded = nullptr;
    const HRESULT hr = D3DXCreateTextureFromFileExA(
        NativeDevice(device), path, width, height, mipLevels, usage, static_cast<D3DFORMAT>(format),
        static_cast<D3DPOOL>(pool), filter, mipFilter, colorKey,
        static_cast<D3DXIMAGE_INFO*>(sourceInfo), static_cast<PALETTEENTRY*>(palette), &decoded);
    // WrapTexture takes over the reference D3DX gave, so there is no Release here. It must not get
    // null, which it would dereference if its own allocation failed.
    if (decoded != nullptr) *texture = WrapTexture(decoded);
    return hr;
}

}  // namespace tp
