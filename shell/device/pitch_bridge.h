// Gives callers of a lock rows exactly width * 4 bytes apart when the device
// reports another pitch: the rows go through a packed buffer of our own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tp {

struct PitchBridge {
    uint8_t* packed = nullptr;  // our buffer, kept from lock to lock
    size_t capacity = 0;        // its size in bytes
    uint8_t* device = nullptr;  // the device's locked pixels while bridged, else null
    size_t pitch = 0;           // the device's row distance
    size_t rowBytes = 0;        // width * 4
    uint32_t rows = 0;
};

// Called right after a successful device lock. Returns the address callers
// see: the device's own when its rows are already packed, else the packed
// buffer holding a copy of the pixels (callers read the previous frame).
// Null when the buffer cannot be had.
void* BridgeLock(PitchBridge* bridge, void* bits, int32_t pitch, uint32_t width, uint32_t height);

// Called right before the device unlock: writes packed rows back.
void BridgeUnlock(PitchBridge* bridge);

void FreeBridge(PitchBridge* bridge);

}  // namespace tp
