// The four image slots: decode into a slot, exchange two, mix two into a third.
#include "textures/slots.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "textures/blend.h"
#include "textures/catalogue.h"
#include "textures/texture_from_file.h"

namespace tp {
namespace {

// Room for moving the pixels up to 8-alignment (at most 7 bytes), so that
// they stay inside the block whatever alignment an allocator gives. The
// allocators of our builds return 8-aligned blocks already, so none of it
// is used there.
constexpr size_t kAllocationSlack = 16;

bool ValidSlot(int slot) {
    return slot >= 0 && slot < kSlotCount;
}

// A fresh buffer of `bytes` pixel bytes, its pixels rounded up to 8. A
// failed allocation leaves the slot empty.
bool AllocateSlot(TextureSlots& slots, int slot, size_t bytes) {
    void* block = std::malloc(bytes + kAllocationSlack);
    if (block == nullptr) return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    slots.allocation[slot] = block;
    slots.pixels[slot] = static_cast<uint8_t*>(block) + ((8 - address % 8) % 8);
    return true;
}

void ReleaseSlot(TextureSlots& slots, int slot) {
    std::free(slots.allocation[slot]);
    slots.allocation[slot] = nullptr;
    slots.pixels[slot] = nullptr;
}

// The slot with its N x N buffer (a slot that has one of that size keeps
// it), marked changed; null when no buffer can be had.
uint8_t* PrepareSlot(TextureSlots& slots, int slot) {
    if (slots.allocation[slot] != nullptr &&
        (slots.width[slot] != slots.size || slots.height[slot] != slots.size)) {
        ReleaseSlot(slots, slot);
    }
    if (slots.allocation[slot] == nullptr && !AllocateSlot(slots, slot, SlotBytes(slots)))
        return nullptr;
    slots.width[slot] = slots.size;
    slots.height[slot] = slots.size;
    ++slots.changeCount;
    return slots.pixels[slot];
}

// `bytes` from src, as they stand or (with bottomUpRow) in rows of that
// many bytes, the last one first.
void CopySlotRows(uint8_t* dst, const uint8_t* src, size_t bytes, size_t bottomUpRow) {
    if (bottomUpRow == 0) {
        std::memcpy(dst, src, bytes);
        return;
    }
    const size_t rows = bytes / bottomUpRow;
    for (size_t row = 0; row < rows; ++row) {
        std::memcpy(dst + row * bottomUpRow, src + (rows - 1 - row) * bottomUpRow, bottomUpRow);
    }
}

// The bytes of one of the slots' rows when they go in bottom-up, else 0.
size_t BottomUpRow(const TextureSlots& slots) {
    return slots.bottomUp ? static_cast<size_t>(slots.size) * 4 : 0;
}

}  // namespace

bool CopyDecodedImage(Texture* texture, uint8_t* dst, size_t bytes, size_t bottomUpRow) {
    Surface* surface = nullptr;
    if (Failed(texture->GetSurfaceLevel(0, &surface)) || surface == nullptr) return false;
    LockedRect locked{};
    bool copied = false;
    if (!Failed(surface->LockRect(&locked, 0)) && locked.bits != nullptr) {
        CopySlotRows(dst, static_cast<const uint8_t*>(locked.bits), bytes, bottomUpRow);
        copied = true;
        surface->UnlockRect();
    }
    surface->Release();
    return copied;
}

Texture* DecodeSlotImage(Device* device, const char* path, int32_t size) {
    return DecodePicture(device, path, size, false, 0.0f);  // the module's formats, uncut
}

bool LoadSlot(TextureSlots& slots, Device* device, const char* path, int slot) {
    if (!ValidSlot(slot)) return false;
    Texture* texture = path != nullptr ? DecodeSlotImage(device, path, slots.size) : nullptr;
    const bool decoded = PlaceDecodedTexture(slots, texture, slot);
    if (texture != nullptr) texture->Release();
    return decoded;
}

bool PlaceDecodedTexture(TextureSlots& slots, Texture* texture, int slot) {
    if (!ValidSlot(slot)) return false;
    uint8_t* pixels = PrepareSlot(slots, slot);
    if (pixels == nullptr) return false;
    const bool decoded = texture != nullptr &&
                         CopyDecodedImage(texture, pixels, SlotBytes(slots), BottomUpRow(slots));
    if (!decoded) std::memset(pixels, 0, SlotBytes(slots));
    return decoded;
}

void PlaceSlotImage(TextureSlots& slots, const uint8_t* image, int slot) {
    if (!ValidSlot(slot)) return;
    uint8_t* pixels = PrepareSlot(slots, slot);
    if (pixels == nullptr) return;
    if (image != nullptr) {
        std::memcpy(pixels, image, SlotBytes(slots));
    } else {
        std::memset(pixels, 0, SlotBytes(slots));
    }
}

void SwapSlots(TextureSlots& slots, int a, int b) {
    if (!ValidSlot(a) || !ValidSlot(b)) return;
    std::swap(slots.allocation[a], slots.allocation[b]);
    std::swap(slots.pixels[a], slots.pixels[b]);
    std::swap(slots.width[a], slots.width[b]);
    std::swap(slots.height[a], slots.height[b]);
    ++slots.changeCount;
}

void BlendSlots(TextureSlots& slots, int first, int second, int target, float fraction) {
    if (!ValidSlot(first) || !ValidSlot(second) || !ValidSlot(target)) return;
    if (slots.pixels[first] == nullptr || slots.pixels[second] == nullptr) return;
    if (slots.width[first] != slots.width[second] || slots.height[first] != slots.height[second])
        return;

    const size_t n =
        static_cast<size_t>(slots.width[first]) * static_cast<size_t>(slots.height[first]);
    const float one = 1.0f;
    const auto wFirst = static_cast<int32_t>((one - fraction) * 255.0f);
    const auto wSecond = static_cast<int32_t>(fraction * 255.0f);

    if (slots.pixels[target] != nullptr && (slots.width[target] != slots.width[first] ||
                                            slots.height[target] != slots.height[first])) {
        ReleaseSlot(slots, target);
    }
    if (slots.pixels[target] == nullptr) {
        if (!AllocateSlot(slots, target, n * 4)) return;
        slots.width[target] = slots.width[first];
        slots.height[target] = slots.height[first];
    }
    slots.blend(slots.pixels[first], slots.pixels[second], slots.pixels[target], n * 4, wFirst,
                wSecond);
    ++slots.changeCount;
}

void FreeSlots(TextureSlots& slots) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (slots.allocation[slot] != nullptr) ReleaseSlot(slots, slot);
    }
    ++slots.changeCount;
    ClearCatalogue(slots);
}

}  // namespace tp
