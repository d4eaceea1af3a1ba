/*
 * Exercises loading, swapping and blending on a table of picture slots, then the byte blending on
 * its own. The slot tests share a fixture that owns one table: they fill slots, run an operation
 * and read the table's pointers, sizes and bytes directly. The change count tells an operation
 * that took effect from one that was refused. The last test needs no table.
 */
#include "textures/slots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tests/textures/fixtures.h"
#include "textures/blend.h"

namespace tp::test {
namespace {

constexpr size_t kBytes = 256 * 256 * 4;

// Each test starts with an empty table, and TearDown frees what it then holds, even after a failed
// ASSERT, so tests do not free slots themselves.
class SlotsTest : public ::testing::Test {
  protected:
    void TearDown() override { FreeSlots(slots); }

    TextureSlots slots;

    // The portable decoder needs no device.
    void Load(const char* path, int slot) { LoadSlot(slots, nullptr, path, slot); }

    // Slot filled with one byte value everywhere.
    void Fill(int slot, uint8_t value) {
        // A null path gives a zeroed buffer, allocated if the slot was empty, so the memset has
        // memory to write. The load raises the change count; the memset does not.
        Load(nullptr, slot);
        std::memset(slots.pixels[slot], value, kBytes);
    }
};

// Pixels start at the first multiple of 8 at or after the allocation: a block at 1009 has them at
// 1016, 7 bytes on. The order is checked too, as the unsigned difference would wrap.
void ExpectAligned(const TextureSlots& slots, int slot) {
    const auto pixels = reinterpret_cast<uintptr_t>(slots.pixels[slot]);
    const auto allocation = reinterpret_cast<uintptr_t>(slots.allocation[slot]);
    EXPECT_EQ(pixels % 8, 0u);
    EXPECT_GE(pixels, allocation);
    EXPECT_LE(pixels - allocation, 7u);
}

TEST_F(SlotsTest, LoadWithoutPathZeroFillsAndReusesTheBuffer) {
    ScratchFolder folder;
    const std::string picture = folder.Write("a.bmp", EncodeBmp(Quadrants(8, 8), BmpKind::Rgb24));
    Load(picture.c_str(), 1);
    void* allocation = slots.allocation[1];
    uint8_t* pixels = slots.pixels[1];
    ASSERT_NE(allocation, nullptr);
    ExpectAligned(slots, 1);
    EXPECT_EQ(SlotPixel(pixels, 10, 10).r, 255);

    const uint32_t changes = slots.changeCount;
    for (const char* path : {static_cast<const char*>(nullptr), "/nonexistent/file.jpg"}) {
        // The 0x77 fill proves that the load itself writes the zeros: a null path and a missing
        // file both clear the old picture.
        std::memset(pixels, 0x77, kBytes);
        Load(path, 1);
        EXPECT_EQ(slots.allocation[1], allocation);
        EXPECT_EQ(slots.pixels[1], pixels);
        EXPECT_EQ(slots.width[1], 256);
        EXPECT_EQ(slots.height[1], 256);
        EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + kBytes), std::vector<uint8_t>(kBytes, 0));
    }
    EXPECT_GT(slots.changeCount, changes);
}

TEST_F(SlotsTest, BadSlotNumbersChangeNothing) {
    Fill(0, 9);
    // The copy shares its pointers with slots, so it serves for comparison only and must not be
    // freed.
    const TextureSlots before = slots;
    for (int slot : {-1, 4, 1000}) Load(nullptr, slot);
    for (int i = 0; i < kSlotCount; ++i) {
        EXPECT_EQ(slots.pixels[i], before.pixels[i]);
        EXPECT_EQ(slots.allocation[i], before.allocation[i]);
        EXPECT_EQ(slots.width[i], before.width[i]);
        EXPECT_EQ(slots.height[i], before.height[i]);
    }
    EXPECT_EQ(slots.changeCount, before.changeCount);
}

TEST_F(SlotsTest, SwapMovesWholeSlotsEmptyOnesIncluded) {
    Fill(0, 1);
    void* allocation = slots.allocation[0];
    uint8_t* pixels = slots.pixels[0];
    const uint32_t changes = slots.changeCount;
    SwapSlots(slots, 0, 2);
    EXPECT_EQ(slots.allocation[2], allocation);
    EXPECT_EQ(slots.pixels[2], pixels);
    EXPECT_EQ(slots.width[2], 256);
    EXPECT_EQ(slots.height[2], 256);
    EXPECT_EQ(slots.allocation[0], nullptr);
    EXPECT_EQ(slots.pixels[0], nullptr);
    EXPECT_EQ(slots.width[0], 0);
    EXPECT_GT(slots.changeCount, changes);
    SwapSlots(slots, 2, 2);
    EXPECT_EQ(slots.pixels[2], pixels);
}

// The weights are 1 - x and x times 255, each truncated: at 0.5 both are 127, so 200 and 100 give
// 38100 >> 8 = 148. They then sum to 254 and the shift divides by 256, hence 253 from two 255s.
TEST_F(SlotsTest, BlendWeightsAndShift) {
    const struct {
        float x;
        uint8_t first, second, want;
    } table[] = {
        {0.0f, 255, 0, 254},   {0.0f, 100, 77, 99}, {1.0f, 0, 255, 254}, {0.5f, 200, 100, 148},
        {0.5f, 255, 255, 253}, {0.2f, 255, 0, 203},  // single-precision weight 204; in double it
                                                     // would be 203, giving 202
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.x);
        Fill(2, row.first);
        Fill(1, row.second);
        BlendSlots(slots, 2, 1, 0, row.x);
        ASSERT_NE(slots.pixels[0], nullptr);
        EXPECT_EQ(slots.pixels[0][0], row.want);
        EXPECT_EQ(slots.pixels[0][kBytes - 1], row.want);
    }
}

TEST_F(SlotsTest, BlendAllocatesTargetsOnceAndOnlyAtTheSourceSize) {
    Fill(2, 10);
    Fill(1, 20);
    BlendSlots(slots, 2, 1, 0, 0.5f);  // empty target: allocated at the sources' size
    ASSERT_NE(slots.allocation[0], nullptr);
    ExpectAligned(slots, 0);
    EXPECT_EQ(slots.width[0], 256);
    EXPECT_EQ(slots.height[0], 256);
    uint8_t* reused = slots.pixels[0];
    BlendSlots(slots, 2, 1, 0, 0.25f);
    EXPECT_EQ(slots.pixels[0], reused);

    // A target of another size is freed and made anew.
    void* small = std::malloc(16 * 16 * 4 + 16);
    // The table owns this block from here on, and the blend frees it because 16 x 16 is not the
    // sources' size, so small must not be used afterwards.
    slots.allocation[3] = small;
    slots.pixels[3] = static_cast<uint8_t*>(small);
    slots.width[3] = slots.height[3] = 16;
    BlendSlots(slots, 2, 1, 3, 0.5f);
    EXPECT_EQ(slots.width[3], 256);
    EXPECT_EQ(slots.height[3], 256);
    ExpectAligned(slots, 3);
    EXPECT_EQ(slots.pixels[3][kBytes - 1], (10 * 127 + 20 * 127) >> 8);
}

TEST_F(SlotsTest, BlendWithoutUsableSourcesLeavesTheTargetAlone) {
    Fill(0, 33);
    Fill(2, 10);
    const uint32_t changes = slots.changeCount;
    BlendSlots(slots, 2, 1, 0, 0.5f);  // second empty
    BlendSlots(slots, 1, 2, 0, 0.5f);  // first empty
    BlendSlots(slots, 1, 2, 3, 0.5f);  // and the target stays empty
    Fill(1, 20);
    // Only the recorded width changes; the buffer stays 256 x 256.
    slots.width[1] = 128;  // sources of different sizes
    BlendSlots(slots, 2, 1, 0, 0.5f);
    EXPECT_EQ(slots.pixels[0][0], 33);
    EXPECT_EQ(slots.pixels[3], nullptr);
    EXPECT_EQ(slots.changeCount, changes + 1);  // the Fill only
    slots.width[1] = 256;
}

TEST(BlendBytes, EveryPathGivesTheReferenceBytes) {
    // An odd length reaches the tail; offsets of 1 make every access unaligned.
    const size_t n = 256 * 256 * 4 + 13;
    std::mt19937 gen(7);
    std::vector<uint8_t> first(n + 1), second(n + 1), fast(n + 1), reference(n + 1);
    for (size_t i = 0; i <= n; ++i)
        first[i] = static_cast<uint8_t>(gen()), second[i] = static_cast<uint8_t>(gen());
    // The last two pairs leave the 0 to 255 range, so sums can turn negative: bytes 255 and 0
    // under -255 and 510 give -65025. Each path must treat these as the scalar one does.
    const struct {
        int32_t wFirst, wSecond;
    } weights[] = {{255, 0}, {0, 255}, {127, 127},  {203, 51},
                   {1, 253}, {0, 0},   {-255, 510}, {300, -45}};
    for (SimdPath path : kSimdPaths) {
        if (!SimdPathAvailable(path)) continue;
        const BlendKernel blend = BlendKernelFor(path);
        for (const auto& w : weights) {
            SCOPED_TRACE(testing::Message() << SimdPathName(path) << " " << w.wFirst);
            blend(first.data() + 1, second.data() + 1, fast.data() + 1, n, w.wFirst, w.wSecond);
            BlendBytesScalar(first.data() + 1, second.data() + 1, reference.data() + 1, n, w.wFirst,
                             w.wSecond);
            // Comparing whole vectors includes byte 0, before the output, which exposes a stray
            // write there.
            EXPECT_EQ(fast, reference);
        }
    }
}

}  // namespace
}  // namespace tp::test
