// The frame's two locks around the composition: which target is locked
// first, the unlocks in reverse, and what a failed call leaves.
#include "shell/render_targets.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_device.h"

namespace tp::test {
namespace {

// Calls the lock and unlock functions directly on two textures of the fake, without the core, so
// that the log holds nothing but the frame's own surface calls.
class FrameLocksTest : public testing::Test {
  protected:
    void MakeTargets() {
        // The fake numbers its textures from 0 in order of creation, so the digit in "lock0" is
        // also the index into targets_.texture.
        for (Texture*& texture : targets_.texture) {
            device_.CreateTexture(64, 48, 1, kUsageDynamic, Format::A8R8G8B8, Pool::Default,
                                  &texture);
        }
        targets_.targetWidth = 64;
        targets_.targetHeight = 48;
        device_.ClearLog();
    }
    void TearDown() override { device_.ReleaseEverything(); }

    // The surface operations in order, as "lock0" for LockRect on target 0.
    std::string SurfaceCalls() const {
        std::string calls;
        for (const auto& c : device_.calls) {
            // An operation without a short name is kept under its full one, so an unexpected call
            // breaks the comparison instead of vanishing from it.
            const char* op = c.op == "GetSurfaceLevel"  ? "get"
                             : c.op == "LockRect"       ? "lock"
                             : c.op == "UnlockRect"     ? "unlock"
                             : c.op == "ReleaseSurface" ? "release"
                                                        : c.op.c_str();
            if (!calls.empty()) calls += ' ';
            calls += op + std::to_string(c.texture);
        }
        return calls;
    }

    FakeDevice device_;
    RenderTargets targets_;
};

TEST_F(FrameLocksTest, PreviousIsLockedFirstAndUnlockedLast) {
    MakeTargets();
    // An odd frame number makes target 1 the previous one; the even 4 used further down makes it
    // target 0.
    LockedFrame frame = LockFrameTargets(targets_, 3);  // previous is target 1, next target 0
    EXPECT_NE(frame.previous.bits, nullptr);
    EXPECT_NE(frame.next.bits, nullptr);
    UnlockFrameTargets(frame);
    EXPECT_EQ(SurfaceCalls(), "get1 lock1 get0 lock0 unlock0 release0 unlock1 release1");
    EXPECT_EQ(device_.HeldSurfaces(), 0);
    EXPECT_EQ(device_.LockedSurfaces(), 0);
}

TEST_F(FrameLocksTest, AFailedCallGivesNoPixelsAndUndoesOnlyWhatHeld) {
    const struct {
        const char* failOp;
        int failCall;
        bool previousBits, nextBits;
        const char* calls;  // previous is target 0, next target 1
    } cases[] = {
        {"LockRect", 1, false, true, "get0 lock0 get1 lock1 unlock1 release1 release0"},
        {"LockRect", 2, true, false, "get0 lock0 get1 lock1 release1 unlock0 release0"},
        {"GetSurfaceLevel", 1, false, true, "get0 get1 lock1 unlock1 release1"},
        {"GetSurfaceLevel", 2, true, false, "get0 lock0 get1 unlock0 release0"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "failing " << k.failOp << " #" << k.failCall);
        device_.ReleaseEverything();
        // A new device restarts both the ids and the call counts, so the expected strings and the
        // failing call's number hold for each case alone.
        device_ = FakeDevice{};
        MakeTargets();
        device_.FailCall(k.failOp, k.failCall);
        LockedFrame frame = LockFrameTargets(targets_, 4);
        EXPECT_EQ(frame.previous.bits != nullptr, k.previousBits);
        EXPECT_EQ(frame.next.bits != nullptr, k.nextBits);
        // The same unlock call takes a frame with one half missing, so callers need not sort out
        // which lock failed.
        UnlockFrameTargets(frame);
        EXPECT_EQ(SurfaceCalls(), k.calls);
        EXPECT_EQ(device_.HeldSurfaces(), 0);
        EXPECT_EQ(device_.LockedSurfaces(), 0);
    }
}

}  // namespace
}  // namespace tp::test
