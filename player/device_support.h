// What the player's devices share: their textures are tp::MemoryTexture
// (tidepool/memory_texture.h), and these checks of what the module asks.
#pragma once

#include <cstdint>

#include "tidepool/device.h"

namespace tp::player {

// The presentation quad of a DrawPrimitiveUP call: a fan of two triangles
// of PresentVertex. False for anything else.
bool ReadQuad(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride,
              PresentVertex (&quad)[4]);

// What the player's devices accept: one level of A8R8G8B8 of a sane size.
bool TextureRequestValid(uint32_t width, uint32_t height, uint32_t levels, Format format);

}  // namespace tp::player
