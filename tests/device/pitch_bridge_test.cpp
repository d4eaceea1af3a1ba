#include "shell/device/pitch_bridge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tp {
namespace {

struct BridgeCase {
    uint32_t width, height;
    int32_t pitch;
    bool bridged;  // callers must see another address than the device's
};

class PitchBridgeTest : public ::testing::TestWithParam<BridgeCase> {};

// Device memory with a pitch: each pixel byte holds its row and column, the
// padding holds 0xEE, which must survive a lock round trip untouched.
std::vector<uint8_t> DeviceRows(const BridgeCase& c) {
    const size_t pitch = static_cast<size_t>(c.pitch);
    std::vector<uint8_t> mem(pitch * c.height, 0xEE);
    for (uint32_t r = 0; r < c.height; ++r) {
        for (uint32_t b = 0; b < c.width * 4; ++b)
            mem[r * pitch + b] = static_cast<uint8_t>(r * 16 + b);
    }
    return mem;
}

TEST_P(PitchBridgeTest, CallersSeePackedRowsAndWritesReachTheDevice) {
    const BridgeCase c = GetParam();
    std::vector<uint8_t> mem = DeviceRows(c);
    const size_t rowBytes = c.width * 4u, pitch = static_cast<size_t>(c.pitch);
    PitchBridge bridge;
    const uint8_t* firstBuffer = nullptr;

    for (int round = 0; round < 2; ++round) {
        auto* seen =
            static_cast<uint8_t*>(BridgeLock(&bridge, mem.data(), c.pitch, c.width, c.height));
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen != mem.data(), c.bridged);
        if (round == 0) firstBuffer = bridge.packed;
        EXPECT_EQ(bridge.packed, firstBuffer);  // the buffer is kept, not remade per lock
        // Rows exactly width * 4 apart, holding what the device held.
        for (uint32_t r = 0; r < c.height; ++r) {
            for (size_t b = 0; b < rowBytes; ++b) {
                ASSERT_EQ(seen[r * rowBytes + b], mem[r * pitch + b])
                    << "row " << r << " byte " << b;
            }
        }
        for (size_t i = 0; i < rowBytes * c.height; ++i)
            seen[i] = static_cast<uint8_t>(seen[i] + 1);
        BridgeUnlock(&bridge);
    }

    for (uint32_t r = 0; r < c.height; ++r) {
        for (size_t b = 0; b < pitch; ++b) {
            const uint8_t want = b < rowBytes ? static_cast<uint8_t>(r * 16 + b + 2) : 0xEE;
            ASSERT_EQ(mem[r * pitch + b], want) << "row " << r << " byte " << b;
        }
    }
    FreeBridge(&bridge);
    EXPECT_EQ(bridge.packed, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pitches, PitchBridgeTest,
                         ::testing::Values(BridgeCase{4, 3, 16, false},  // packed already
                                           BridgeCase{4, 3, 32, true},   // padded rows
                                           BridgeCase{3, 5, 64, true},   // odd width, wide pitch
                                           BridgeCase{1, 1, 8, true}));

}  // namespace
}  // namespace tp
