// The host's IDirect3DDevice9 behind our device interface. Every operation
// and argument goes through unchanged; the only work of our own is keeping
// locked rows packed (see pitch_bridge.h).
#include "shell/device/d3d9_device.h"

#include <new>

#include "shell/device/host_device.h"
#include "shell/device/pitch_bridge.h"

namespace tp {

// Our values are Direct3D's, so the adapter casts instead of translating.
static_assert(static_cast<uint32_t>(RenderState::ZEnable) == D3DRS_ZENABLE);
static_assert(static_cast<uint32_t>(RenderState::FillMode) == D3DRS_FILLMODE);
static_assert(static_cast<uint32_t>(RenderState::ZWriteEnable) == D3DRS_ZWRITEENABLE);
static_assert(static_cast<uint32_t>(RenderState::AlphaBlendEnable) == D3DRS_ALPHABLENDENABLE);
static_assert(static_cast<uint32_t>(RenderState::Lighting) == D3DRS_LIGHTING);
static_assert(static_cast<uint32_t>(RenderState::Ambient) == D3DRS_AMBIENT);
static_assert(kZBufferFalse == D3DZB_FALSE && kFillSolid == D3DFILL_SOLID);
static_assert(static_cast<uint32_t>(TextureStageState::ColorOp) == D3DTSS_COLOROP);
static_assert(static_cast<uint32_t>(TextureStageState::ColorArg1) == D3DTSS_COLORARG1);
static_assert(static_cast<uint32_t>(TextureStageState::AlphaOp) == D3DTSS_ALPHAOP);
static_assert(kTextureOpDisable == D3DTOP_DISABLE && kTextureOpSelectArg1 == D3DTOP_SELECTARG1);
static_assert(kTextureArgTexture == D3DTA_TEXTURE);
static_assert(static_cast<uint32_t>(SamplerState::AddressU) == D3DSAMP_ADDRESSU);
static_assert(static_cast<uint32_t>(SamplerState::AddressV) == D3DSAMP_ADDRESSV);
static_assert(static_cast<uint32_t>(SamplerState::MagFilter) == D3DSAMP_MAGFILTER);
static_assert(static_cast<uint32_t>(SamplerState::MinFilter) == D3DSAMP_MINFILTER);
static_assert(kAddressClamp == D3DTADDRESS_CLAMP && kFilterLinear == D3DTEXF_LINEAR);
static_assert(kClearZBuffer == D3DCLEAR_ZBUFFER);
static_assert(kFvfXyzRhw == D3DFVF_XYZRHW && kFvfDiffuse == D3DFVF_DIFFUSE &&
              kFvfTex1 == D3DFVF_TEX1);
static_assert(static_cast<uint32_t>(PrimitiveType::TriangleFan) == D3DPT_TRIANGLEFAN);
static_assert(kUsageDynamic == D3DUSAGE_DYNAMIC);
static_assert(static_cast<uint32_t>(Format::A8R8G8B8) == D3DFMT_A8R8G8B8);
static_assert(static_cast<uint32_t>(Pool::Default) == D3DPOOL_DEFAULT);
static_assert(static_cast<uint32_t>(Pool::SystemMem) == D3DPOOL_SYSTEMMEM);
static_assert(sizeof(HRESULT) == sizeof(DeviceResult));

namespace {

class D3D9Texture;

// The level-0 surface of a texture, which is all the module ever locks.
class D3D9Surface final : public Surface {
  public:
    explicit D3D9Surface(D3D9Texture* owner) : owner_(owner) {}

    DeviceResult LockRect(LockedRect* locked, uint32_t flags) override;
    DeviceResult UnlockRect() override;
    uint32_t Release() override;

    IDirect3DSurface9* native = nullptr;  // set while we hold references to it
    uint32_t references = 0;              // handed out by GetSurfaceLevel, not yet released

  private:
    D3D9Texture* owner_;
    PitchBridge bridge_;

    friend class D3D9Texture;
};

// One wrapper per texture, living as long as any reference to the texture or
// its surface is out; the surface is embedded so that the per-frame locks
// allocate nothing.
class D3D9Texture final : public Texture {
  public:
    explicit D3D9Texture(IDirect3DTexture9* texture) : native(texture), surface_(this) {}

    DeviceResult GetSurfaceLevel(uint32_t level, Surface** surface) override {
        *surface = nullptr;
        IDirect3DSurface9* got = nullptr;
        const HRESULT hr = native->GetSurfaceLevel(level, &got);
        if (FAILED(hr) || got == nullptr) return hr;
        // One surface at a time: a second level while the first is held
        // has no wrapper to go to.
        if (surface_.native != nullptr && surface_.native != got) {
            got->Release();
            return D3DERR_INVALIDCALL;
        }
        surface_.native = got;
        ++surface_.references;
        ++references_;
        *surface = &surface_;
        return hr;
    }

    uint32_t Release() override {
        const ULONG left = native->Release();
        Drop();
        return left;
    }

    // A reference to the texture or its surface has gone.
    void Drop() {
        if (--references_ == 0) {
            FreeBridge(&surface_.bridge_);
            delete this;
        }
    }

    IDirect3DTexture9* native;

  private:
    uint32_t references_ = 1;  // the reference the wrapper was made with
    D3D9Surface surface_;
};

DeviceResult D3D9Surface::LockRect(LockedRect* locked, uint32_t flags) {
    D3DSURFACE_DESC desc;
    HRESULT hr = native->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    D3DLOCKED_RECT rect{};
    hr = native->LockRect(&rect, nullptr, flags);
    if (FAILED(hr)) return hr;
    void* bits = BridgeLock(&bridge_, rect.pBits, rect.Pitch, desc.Width, desc.Height);
    if (bits == nullptr) {
        native->UnlockRect();
        return E_OUTOFMEMORY;
    }
    locked->pitch = static_cast<int32_t>(desc.Width * 4u);
    locked->bits = bits;
    return hr;
}

DeviceResult D3D9Surface::UnlockRect() {
    BridgeUnlock(&bridge_);
    return native->UnlockRect();
}

uint32_t D3D9Surface::Release() {
    const ULONG left = native->Release();
    if (--references == 0) native = nullptr;
    owner_->Drop();
    return left;
}

class D3D9Device final : public Device {
  public:
    constexpr D3D9Device() = default;

    DeviceResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override {
        return native->Clear(0, nullptr, flags, color, z, stencil);
    }
    DeviceResult SetRenderState(RenderState state, uint32_t value) override {
        return native->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
    }
    DeviceResult SetPixelShaderNone() override { return native->SetPixelShader(nullptr); }
    DeviceResult SetTextureStageState(uint32_t stage, TextureStageState type,
                                      uint32_t value) override {
        return native->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type),
                                            value);
    }
    DeviceResult SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) override {
        return native->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), value);
    }
    DeviceResult SetTexture(uint32_t stage, Texture* texture) override {
        // Every texture of this build is one of our wrappers.
        IDirect3DBaseTexture9* base =
            texture != nullptr ? static_cast<D3D9Texture*>(texture)->native : nullptr;
        return native->SetTexture(stage, base);
    }
    DeviceResult SetFVF(uint32_t fvf) override { return native->SetFVF(fvf); }
    DeviceResult DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) override {
        return native->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(type), primitiveCount,
                                       vertices, stride);
    }
    DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, Texture** texture) override {
        *texture = nullptr;
        IDirect3DTexture9* created = nullptr;
        const HRESULT hr =
            native->CreateTexture(width, height, levels, usage, static_cast<D3DFORMAT>(format),
                                  static_cast<D3DPOOL>(pool), &created, nullptr);
        if (FAILED(hr) || created == nullptr) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
        *texture = WrapTexture(created);
        return *texture != nullptr ? hr : E_OUTOFMEMORY;
    }

    IDirect3DDevice9* native = nullptr;
};

}  // namespace

// The wrapper holds only the host's pointer, which the host owns; we never
// add or drop a reference on it.
Device* DeviceFromHost(void* hostDevice) {
    if (hostDevice == nullptr) return nullptr;
    D3D9Device* device = new (std::nothrow) D3D9Device;
    if (device != nullptr) device->native = static_cast<IDirect3DDevice9*>(hostDevice);
    return device;
}

void ReleaseHostDevice(Device* device) {
    delete static_cast<D3D9Device*>(device);
}

IDirect3DDevice9* NativeDevice(Device* device) {
    return device != nullptr ? static_cast<D3D9Device*>(device)->native : nullptr;
}

Texture* WrapTexture(IDirect3DTexture9* native) {
    D3D9Texture* texture = new (std::nothrow) D3D9Texture(native);
    if (texture == nullptr) native->Release();
    return texture;
}

}  // namespace tp
