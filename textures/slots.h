// Decoded N x N images in four slots (N = 256 in the module; an in-process
// session may pick 512, 1024 or 2048), and the image catalogue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "textures/blend.h"
#include "tidepool/device.h"
#include "tidepool/platform.h"

namespace tp {

inline constexpr int kSlotCount = 4;
inline constexpr int kSlotSize = 256;  // the module's N
inline constexpr size_t kSlotBytes = size_t{kSlotSize} * kSlotSize * 4;

struct ImagePathNode {
    char* path;           // full path, owned, exact length
    ImagePathNode* next;  // null in the last node
};

// Parallel arrays per slot, then the catalogue.
struct TextureSlots {
    uint8_t* pixels[kSlotCount] = {};   // 8-aligned, inside allocation; null while empty
    int32_t width[kSlotCount] = {};     // pixels per row
    int32_t height[kSlotCount] = {};    // rows
    void* allocation[kSlotCount] = {};  // block from the allocator; null while empty
    ImagePathNode* head = nullptr;      // catalogue: most recently found file first
    int32_t count = 0;                  // catalogue: number of nodes
    uint32_t changeCount = 0;           // bumped whenever slot pixels are written or moved
    // The mix of this run's instruction-set path, chosen at every start.
    BlendKernel blend = BlendBytesScalar;
    int32_t size = kSlotSize;  // N: every decode gives N x N pixels
    // Decoded pictures go in last row first (set at every start). The warp's
    // y runs up the screen while image rows run down, so only this shows a
    // picture upright; the module keeps rows in the decoder's order.
    bool bottomUp = false;
    // In-process hosts that keep the pictures' proportions: the view's width
    // / height, to which each picture is cut about its centre before it is
    // scaled into its slot. 0 stretches the whole picture (the module).
    float cropAspect = 0.0f;
    // The session's platform: the catalogue's scan and its picks use it.
    const Platform* platform = nullptr;
};

// Bytes of one N x N slot image.
inline size_t SlotBytes(const TextureSlots& slots) {
    return size_t(slots.size) * size_t(slots.size) * 4;
}

// Decodes `path` with `device` into an N x N slot; black when it cannot.
// True when it decoded.
bool LoadSlot(TextureSlots& slots, Device* device, const char* path, int slot);
// Another slot's N x N pixels as they stand, or zeros when `image` is null.
void PlaceSlotImage(TextureSlots& slots, const uint8_t* image, int slot);
// What LoadSlot leaves for a texture decoded elsewhere (null: black); true
// when its pixels were placed.
bool PlaceDecodedTexture(TextureSlots& slots, Texture* texture, int slot);
// A decoded texture's level 0, `bytes` (N x N x 4) copied to dst; with
// bottomUpRow, in rows of that many bytes, the last one first. False when
// it cannot be had.
bool CopyDecodedImage(Texture* texture, uint8_t* dst, size_t bytes = kSlotBytes,
                      size_t bottomUpRow = 0);
// The decoder's slot-sized (size x size) image of the file, or null when it
// gives none.
Texture* DecodeSlotImage(Device* device, const char* path, int32_t size = kSlotSize);
void SwapSlots(TextureSlots& slots, int a, int b);
void BlendSlots(TextureSlots& slots, int first, int second, int target, float fraction);
void FreeSlots(TextureSlots& slots);  // library unload: the slot buffers, then the catalogue

}  // namespace tp
