/*
 * Checks on what the module asks of a device: the shape of its draw call and the size and format
 * of its textures.
 */
#include "player/device_support.h"

#include <cstring>

namespace tp::player {

bool ReadQuad(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
              PresentVertex (&quad)[4]) {
    // The stride must match exactly because the four vertices, enough for a fan of two triangles,
    // are copied as one block.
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

}  // namespace tp::player
