/*
 * Checks reference counts, lock state and owner callbacks by making calls in a set order and
 * reading back results, counters and faults. The first three tests put the texture on the stack
 * with a watcher as its owner, declared first so that it outlives the texture. The last test
 * creates textures owned by a list instead.
 */
#include "tidepool/memory_texture.h"

#include <gtest/gtest.h>

#include <vector>

namespace tp {
namespace {

using Call = MemoryTexture::Call;

// Hears everything, fails what it is told to, and keeps the texture so that
// the test can look at it after its last release.
struct Watcher final : MemoryTexture::Owner {
    bool Admit(MemoryTexture&, Call call, uint32_t) override {
        admitted.push_back(call);
        return call != failing;
    }
    void Fault(MemoryTexture&, Call call) override { faults.push_back(call); }
    bool LastRelease(MemoryTexture&) override {
        ++lastReleases;
        return false;
    }

    Call failing = Call::UnlockRect;  // a call whose answer is not read: fails nothing
    std::vector<Call> admitted;
    std::vector<Call> faults;
    int lastReleases = 0;
};

TEST(MemoryTexture, TheSurfaceKeepsItsTextureAliveUntilTheLastReference) {
    Watcher watcher;
    MemoryTexture texture(3, 2, &watcher, 0x01020304u);
    Surface* surface = nullptr;
    ASSERT_EQ(texture.GetSurfaceLevel(0, &surface), kDeviceOk);
    // The count returned is 0, yet the surface still holds the texture, so the owner has heard of
    // no last release.
    EXPECT_EQ(texture.Release(), 0u);
    EXPECT_EQ(watcher.lastReleases, 0);

    LockedRect rect{};
    ASSERT_EQ(surface->LockRect(&rect, 0), kDeviceOk);
    // Rows of 3 pixels at 4 bytes give a pitch of 12, so index 5 below is the last pixel (row 1,
    // column 2).
    EXPECT_EQ(rect.pitch, 12);
    EXPECT_EQ(static_cast<uint32_t*>(rect.bits)[5], 0x01020304u);
    EXPECT_EQ(surface->UnlockRect(), kDeviceOk);
    EXPECT_EQ(surface->Release(), 0u);
    EXPECT_EQ(watcher.lastReleases, 1);
    EXPECT_TRUE(watcher.faults.empty());
}

TEST(MemoryTexture, CallsTheContractForbidsAreFaultsAndFail) {
    Watcher watcher;
    MemoryTexture texture(2, 2, &watcher);
    Surface* surface = nullptr;
    ASSERT_EQ(texture.GetSurfaceLevel(0, &surface), kDeviceOk);
    // Level 1 fails and nulls the pointer but is no fault: the list checked below lacks it. The
    // first reference is still held, so fetching the surface again makes two.
    EXPECT_EQ(texture.GetSurfaceLevel(1, &surface), kDeviceFail);
    EXPECT_EQ(surface, nullptr);
    ASSERT_EQ(texture.GetSurfaceLevel(0, &surface), kDeviceOk);
    surface->Release();  // the extra reference

    LockedRect rect{};
    EXPECT_EQ(surface->UnlockRect(), kDeviceFail);
    ASSERT_EQ(surface->LockRect(&rect, 0), kDeviceOk);
    EXPECT_EQ(surface->LockRect(&rect, 0), kDeviceFail);
    EXPECT_EQ(rect.bits, nullptr);
    // With the surface's reference gone, the texture's last release reports the open lock as
    // ReleaseTexture. The release after it reports the same call but does not reach LastRelease
    // again.
    surface->Release();
    texture.Release();  // the last reference, still locked
    texture.Release();  // one too many
    EXPECT_EQ(watcher.faults, (std::vector<Call>{Call::UnlockRect, Call::LockRect,
                                                 Call::ReleaseTexture, Call::ReleaseTexture}));
    EXPECT_EQ(watcher.lastReleases, 1);
}

TEST(MemoryTexture, TheOwnerCanFailTheFallibleCalls) {
    for (const Call failing : {Call::GetSurfaceLevel, Call::LockRect}) {
        Watcher watcher;
        watcher.failing = failing;
        MemoryTexture texture(1, 1, &watcher);
        Surface* surface = nullptr;
        const DeviceResult got = texture.GetSurfaceLevel(0, &surface);
        if (failing == Call::GetSurfaceLevel) {
            EXPECT_EQ(got, kDeviceFail);
            EXPECT_EQ(surface, nullptr);
            // A refused call hands out no reference, so this round has no surface to release.
            EXPECT_EQ(texture.surfaceRefs, 0);
            continue;
        }
        // The bits start non-null so that the check below proves the refused lock cleared them.
        LockedRect rect{0, &rect};
        EXPECT_EQ(surface->LockRect(&rect, 0), kDeviceFail);
        EXPECT_EQ(rect.bits, nullptr);
        EXPECT_FALSE(texture.locked);
        surface->Release();
    }
}

TEST(MemoryTextureList, FreesWhatIsLeftAndForgetsWhatWasReleased) {
    MemoryTextureList list;
    MemoryTexture* kept = MemoryTexture::Create(4, 4, &list);
    MemoryTexture* released = MemoryTexture::Create(4, 4, &list);
    ASSERT_TRUE(list.Adopt(kept) && list.Adopt(released));
    // No surface was taken, so this is the last reference and the list drops its entry.
    EXPECT_EQ(released->Release(), 0u);
    EXPECT_TRUE(list.Holds(kept));
    EXPECT_FALSE(list.Holds(released));
    EXPECT_EQ(list.live().size(), 1u);
    // The rest goes with the list; the sanitizer build sees a leak or a
    // double free here.
}

}  // namespace
}  // namespace tp
