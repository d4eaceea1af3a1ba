/*
 * Copies a padded lock into one reusable buffer and copies it back at unlock. bridge->device links
 * the two halves: BridgeLock sets it only when a copy was made, and BridgeUnlock does nothing
 * while it is null.
 */
#include "shell/device/pitch_bridge.h"

#include <cstdlib>
#include <cstring>

namespace tp {

void* BridgeLock(PitchBridge* bridge, void* bits, int32_t pitch, uint32_t width, uint32_t height) {
    bridge->device = nullptr;
    const size_t rowBytes = static_cast<size_t>(width) * 4u;
    // A pitch below the row size would overlap rows; take the pixels as they are.
    if (pitch <= 0 || static_cast<size_t>(pitch) <= rowBytes) return bits;

    const size_t bytes = rowBytes * height;
    // The buffer only grows, so a smaller frame reuses it. When realloc fails, the old block and
    // its capacity stay valid and device is still null, so a later unlock copies nothing.
    if (bytes > bridge->capacity) {
        void* grown = std::realloc(bridge->packed, bytes);
        if (grown == nullptr) return nullptr;
        bridge->packed = static_cast<uint8_t*>(grown);
        bridge->capacity = bytes;
    }
    bridge->device = static_cast<uint8_t*>(bits);
    bridge->pitch = static_cast<size_t>(pitch);
    bridge->rowBytes = rowBytes;
    bridge->rows = height;
    for (uint32_t r = 0; r < height; ++r) {
        std::memcpy(bridge->packed + r * rowBytes, bridge->device + r * bridge->pitch, rowBytes);
    }
    return bridge->packed;
}

void BridgeUnlock(PitchBridge* bridge) {
    if (bridge->device == nullptr) return;
    for (uint32_t r = 0; r < bridge->rows; ++r) {
        std::memcpy(bridge->device + r * bridge->pitch, bridge->packed + r * bridge->rowBytes,
                    bridge->rowBytes);
    }
    // Cleared so that a second unlock does not write through the ended lock.
    bridge->device = nullptr;
}

void FreeBridge(PitchBridge* bridge) {
    std::free(bridge->packed);
    *bridge = PitchBridge{};
}

}  // namespace tp
