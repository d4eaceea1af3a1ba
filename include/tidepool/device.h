// The graphics device as the module uses it: exactly the operations it needs
// from the host's device and the image decoder, with our own names, and the
// vertex layout of the quad it draws. Numeric values follow Direct3D 9, so the
// Windows adapter passes them straight on.
//
// In the portable build the host implements tp::Device and passes a pointer
// to that object as HostProperties::device.
#pragma once

#include <cstdint>

namespace tp {

// Results: negative means failure, as with HRESULTs.
using DeviceResult = int32_t;
inline constexpr DeviceResult kDeviceOk = 0;
inline constexpr DeviceResult kDeviceFail = static_cast<int32_t>(0x80004005u);
inline bool Failed(DeviceResult r) {
    return r < 0;
}

enum class RenderState : uint32_t {
    ZEnable = 7,
    FillMode = 8,
    ZWriteEnable = 14,
    AlphaBlendEnable = 27,
    Lighting = 137,
    Ambient = 139,
};
inline constexpr uint32_t kZBufferFalse = 0;  // D3DZB_FALSE
inline constexpr uint32_t kFillSolid = 3;     // D3DFILL_SOLID

enum class TextureStageState : uint32_t {
    ColorOp = 1,
    ColorArg1 = 2,
    AlphaOp = 4,
};
inline constexpr uint32_t kTextureOpDisable = 1;     // D3DTOP_DISABLE
inline constexpr uint32_t kTextureOpSelectArg1 = 2;  // D3DTOP_SELECTARG1
inline constexpr uint32_t kTextureArgTexture = 2;    // D3DTA_TEXTURE

enum class SamplerState : uint32_t {
    AddressU = 1,
    AddressV = 2,
    MagFilter = 5,
    MinFilter = 6,
};
inline constexpr uint32_t kAddressClamp = 3;  // D3DTADDRESS_CLAMP
inline constexpr uint32_t kFilterLinear = 2;  // D3DTEXF_LINEAR

inline constexpr uint32_t kClearZBuffer = 0x2;  // D3DCLEAR_ZBUFFER

inline constexpr uint32_t kFvfXyzRhw = 0x004;
inline constexpr uint32_t kFvfDiffuse = 0x040;
inline constexpr uint32_t kFvfTex1 = 0x100;

enum class PrimitiveType : uint32_t { TriangleFan = 6 };

// One vertex of the presentation quad: XYZRHW | DIFFUSE | TEX1, 28 bytes. The
// module draws one fan of two triangles of these with the whole target on it.
struct PresentVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(PresentVertex) == 28);

inline constexpr uint32_t kPresentFvf = kFvfXyzRhw | kFvfDiffuse | kFvfTex1;  // 0x144

inline constexpr uint32_t kUsageDynamic = 0x200;  // D3DUSAGE_DYNAMIC
enum class Format : uint32_t { A8R8G8B8 = 21 };
enum class Pool : uint32_t { Default = 0, SystemMem = 2 };

// D3DX_FILTER_LINEAR, for the decoder's filter and mip filter.
inline constexpr uint32_t kDecodeFilterLinear = 3;

struct LockedRect {
    int32_t pitch;  // reported, never read by the module
    void* bits;     // base address of the locked pixels
};

// Reference-counted, like the COM objects they stand for.
class Surface {
  public:
    // Whole surface only: the module never passes a rectangle.
    virtual DeviceResult LockRect(LockedRect* locked, uint32_t flags) = 0;
    virtual DeviceResult UnlockRect() = 0;
    virtual uint32_t Release() = 0;

  protected:
    ~Surface() = default;
};

class Texture {
  public:
    virtual DeviceResult GetSurfaceLevel(uint32_t level, Surface** surface) = 0;
    virtual uint32_t Release() = 0;

  protected:
    ~Texture() = default;
};

class Device {
  public:
    // No rectangles: the module always clears the whole target.
    virtual DeviceResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
    virtual DeviceResult SetRenderState(RenderState state, uint32_t value) = 0;
    // The module only ever selects fixed-function pixel processing (null shader).
    virtual DeviceResult SetPixelShaderNone() = 0;
    virtual DeviceResult SetTextureStageState(uint32_t stage, TextureStageState type,
                                              uint32_t value) = 0;
    virtual DeviceResult SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) = 0;
    virtual DeviceResult SetTexture(uint32_t stage, Texture* texture) = 0;
    virtual DeviceResult SetFVF(uint32_t fvf) = 0;
    virtual DeviceResult DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount,
                                         const void* vertices, uint32_t stride) = 0;
    // No shared handle.
    virtual DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                       uint32_t usage, Format format, Pool pool,
                                       Texture** texture) = 0;

  protected:
    ~Device() = default;
};

}  // namespace tp
