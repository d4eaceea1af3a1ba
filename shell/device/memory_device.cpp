/*
 * Records drawing instead of rasterising it: SetTexture remembers the texture of stage 0, and
 * DrawPrimitiveUP keeps that texture with a copy of the four vertices.
 */
#include "tidepool/memory_device.h"

#include <cstring>

namespace tp {
bool ReadQuad(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
              PresentVertex (&quad)[4]) {
    // A fan of two triangles has exactly four vertices, so with this stride the copy below reads
    // just what the caller supplied.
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

bool MemoryDevice::LastRelease(MemoryTexture& texture) {
    // Both pointers are plain, not references, so they are cleared here lest they outlive the
    // texture.
    if (bound_ == &texture) bound_ = nullptr;
    if (drawnTexture == &texture) drawnTexture = nullptr;
    return MemoryTextureList::LastRelease(texture);
}

DeviceResult MemoryDevice::SetTexture(uint32_t stage, Texture* texture) {
    // Null, or a texture of another class, unbinds; other stages are accepted and ignored.
    if (stage == 0) bound_ = dynamic_cast<MemoryTexture*>(texture);
    return kDeviceOk;
}

DeviceResult MemoryDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount,
                                           const void* vertices, uint32_t stride) {
    // A refused draw leaves the previous quad and texture as they were.
    if (!ReadQuad(type, primitiveCount, vertices, stride, drawnQuad)) return kDeviceFail;
    drawnTexture = bound_;
    drawn = true;
    return kDeviceOk;
}

DeviceResult MemoryDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t,
                                         Format format, Pool, Texture** texture) {
    if (texture == nullptr) return kDeviceFail;
    *texture = nullptr;
    if (!TextureRequestValid(width, height, levels, format)) return kDeviceFail;
    MemoryTexture* made = MemoryTexture::Create(width, height, this);
    // On failure the caller's pointer is already null.
    if (!Adopt(made)) return kDeviceFail;
    *texture = made;
    return kDeviceOk;
}

}  // namespace tp
