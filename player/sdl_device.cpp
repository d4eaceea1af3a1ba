/*
 * Draws the module's quad through an SDL renderer. CreateTexture pairs bytes in CPU memory with a
 * streaming SDL texture, Unlocked copies those bytes up to it, and DrawPrimitiveUP draws with
 * whatever SetTexture last bound at stage 0. Blending and filter are only remembered when set and
 * reach SDL at the draw, since SDL keeps them per texture. The binding is a plain pointer, cleared
 * on the texture's last release.
 */
#include "player/sdl_device.h"

#include <cstring>
#include <new>

namespace tp::player {

SdlTexture::SdlTexture(Owner* owner_, uint32_t width_, uint32_t height_, SDL_Texture* gpu_)
    : MemoryTexture(width_, height_, owner_), gpu(gpu_) {}

SdlTexture::~SdlTexture() {
    if (gpu != nullptr) SDL_DestroyTexture(gpu);
}

DeviceResult SdlTexture::Unlocked() {
    // A system-memory texture has no SDL side, so there is nothing to upload.
    if (gpu == nullptr) return kDeviceOk;
    return SDL_UpdateTexture(gpu, nullptr, bytes(), static_cast<int>(width * 4u)) == 0
               ? kDeviceOk
               : kDeviceFail;
}

bool SdlDevice::LastRelease(MemoryTexture& texture) {
    // Dropped before the base class handles the release, so that a later draw can't follow a
    // pointer to a texture that is gone.
    if (bound_ == &texture) bound_ = nullptr;
    return MemoryTextureList::LastRelease(texture);
}

DeviceResult SdlDevice::SetRenderState(RenderState state, uint32_t value) {
    if (state == RenderState::AlphaBlendEnable) blend_ = value != 0;
    return kDeviceOk;
}

DeviceResult SdlDevice::SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) {
    if (sampler == 0 && type == SamplerState::MagFilter) linear_ = value == kFilterLinear;
    return kDeviceOk;
}

DeviceResult SdlDevice::SetTexture(uint32_t stage, Texture* texture) {
    // Null, or a texture of another class, leaves nothing bound.
    if (stage == 0) bound_ = dynamic_cast<SdlTexture*>(texture);
    return kDeviceOk;
}

DeviceResult SdlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount,
                                        const void* vertices, uint32_t stride) {
    PresentVertex quad[4];
    if (!ReadQuad(type, primitiveCount, vertices, stride, quad)) return kDeviceFail;
    // With nothing bound, or a system-memory texture, gpu is null and SDL fills the quad with the
    // vertices' plain white.
    SDL_Texture* gpu = bound_ != nullptr ? bound_->gpu : nullptr;
    if (gpu != nullptr) {
        // Without blending the targets' alpha (0 to about 232) must not show
        // through; SDL's default scale mode is nearest, the sampler's is linear.
        SDL_SetTextureBlendMode(gpu, blend_ ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(gpu, linear_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
    SDL_Vertex fan[4];
    for (int i = 0; i < 4; ++i) {
        fan[i].position = {quad[i].x, quad[i].y};
        fan[i].color = {255, 255, 255, 255};  // the texel unchanged, whatever the diffuse colour
        fan[i].tex_coord = {quad[i].u, quad[i].v};
    }
    // Two triangles share the diagonal from corner 0 to corner 2, so the corners must run round
    // the quad's edge in order.
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    return SDL_RenderGeometry(renderer_, gpu, fan, 4, indices, 6) == 0 ? kDeviceOk : kDeviceFail;
}

DeviceResult SdlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t,
                                      Format format, Pool pool, Texture** texture) {
    if (texture == nullptr) return kDeviceFail;
    *texture = nullptr;
    if (!TextureRequestValid(width, height, levels, format)) return kDeviceFail;
    SDL_Texture* gpu = nullptr;
    if (pool != Pool::SystemMem) {
        // ARGB8888 is the bytes B, G, R, A on a little-endian machine.
        gpu = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                static_cast<int>(width), static_cast<int>(height));
        if (gpu == nullptr) return kDeviceFail;
        SDL_SetTextureBlendMode(gpu, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(gpu, SDL_ScaleModeLinear);
    }
    // No exception may unwind through the module's frames.
    SdlTexture* made = nullptr;
    try {
        made = new SdlTexture(this, width, height, gpu);
    } catch (const std::bad_alloc&) {
        // When construction throws, no SdlTexture exists whose destructor would free the SDL
        // texture.
        if (gpu != nullptr) SDL_DestroyTexture(gpu);
        return kDeviceFail;
    }
    if (!Adopt(made)) return kDeviceFail;
    *texture = made;
    return kDeviceOk;
}

}  // namespace tp::player
