/*
 * Textures kept in main memory, where one object serves as both texture and surface under a single
 * reference count. A list adopts new textures and is told to forget one at its last release;
 * textures still live when the list is destroyed are deleted with it. The free functions check a
 * draw call and a texture request before they are acted on.
 */
#include "player/cpu_texture.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tp::player {

// Widened to size_t before multiplying: 32768 by 32768 by 4 would wrap to 0 in 32 bits.
CpuTexture::CpuTexture(TextureOwner* owner_, uint32_t width_, uint32_t height_)
    : width(width_), height(height_), bytes(size_t{width_} * height_ * 4u), owner(owner_) {}

DeviceResult CpuTexture::GetSurfaceLevel(uint32_t level, Surface** surface) {
    if (surface == nullptr) return kDeviceFail;
    *surface = nullptr;
    if (level != 0) return kDeviceFail;
    // The surface is this same object, so the caller owes one more Release for it.
    ++refs;
    *surface = this;
    return kDeviceOk;
}

DeviceResult CpuTexture::LockRect(LockedRect* locked, uint32_t) {
    if (locked == nullptr) return kDeviceFail;
    locked->pitch = static_cast<int32_t>(width * 4u);
    locked->bits = bytes.data();
    return kDeviceOk;
}

uint32_t CpuTexture::Release() {
    if (refs == 0) return 0;
    const uint32_t left = --refs;
    if (left == 0) {
        if (owner != nullptr) owner->Forget(this);
        delete this;
    }
    return left;
}

bool ReadQuad(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
              PresentVertex (&quad)[4]) {
    if (type != PrimitiveType::TriangleFan || primitiveCount != 2 || vertices == nullptr ||
        stride != sizeof(PresentVertex)) {
        return false;
    }
    std::memcpy(quad, vertices, sizeof(quad));
    return true;
}

bool TextureRequestValid(uint32_t width, uint32_t height, uint32_t levels, Format format) {
    return width > 0 && height > 0 && width <= 16384 && height <= 16384 && levels == 1 &&
           format == Format::A8R8G8B8;
}

TextureList::~TextureList() {
    for (CpuTexture* texture : live_) {
        // Deleted directly, since Release would call Forget and erase from live_ while this loop
        // walks it.
        texture->owner = nullptr;
        delete texture;
    }
}

bool TextureList::Adopt(CpuTexture* texture) {
    try {
        live_.push_back(texture);
    } catch (const std::bad_alloc&) {
        delete texture;
        return false;
    }
    return true;
}

void TextureList::Forget(CpuTexture* texture) {
    live_.erase(std::remove(live_.begin(), live_.end(), texture), live_.end());
}

}  // namespace tp::player
