// One frame: feedback weights, the float-mode exit, both locks, 17 x 13
// blocks, then unlock and release in reverse order.
#include "warper/compose.h"

#include <cmath>

#include "shell/state.h"
#include "warper/cubic_span.h"

namespace tp {

namespace {

constexpr int kBlockColumns = 17;
constexpr int kBlockRows = 13;

// Slot 0 padded for the packed paths. Kept out of SaverState because it is a
// cache: ComposeState records what it was made from, and resetting that
// forces a refresh. A quarter megabyte here also keeps SaverLoad's reset of
// ComposeState off the stack.
PaddedImage gPaddedSlot;

const PaddedImage* PaddedSlotZero() {
    ComposeState& state = gSaver.compose;
    const TextureSlots& slots = gSaver.textures.slots;
    if (!state.paddedValid || state.paddedPixels != slots.pixels[0] ||
        state.paddedChangeCount != slots.changeCount) {
        PadImage(reinterpret_cast<const uint32_t*>(slots.pixels[0]), &gPaddedSlot);
        state.paddedPixels = slots.pixels[0];
        state.paddedChangeCount = slots.changeCount;
        state.paddedValid = true;
    }
    return &gPaddedSlot;
}

// Level 0 of a target, locked whole. bits stays null unless the lock holds.
struct LockedTarget {
    Surface* surface = nullptr;
    uint32_t* bits = nullptr;
};

LockedTarget LockTarget(Texture* texture) {
    LockedTarget target;
    if (texture == nullptr) return target;
    Surface* surface = nullptr;
    if (Failed(texture->GetSurfaceLevel(0, &surface)) || surface == nullptr) return target;
    target.surface = surface;
    LockedRect locked{};
    if (!Failed(surface->LockRect(&locked, 0))) target.bits = static_cast<uint32_t*>(locked.bits);
    return target;
}

void UnlockTarget(LockedTarget& target) {
    if (target.surface == nullptr) return;
    if (target.bits != nullptr) target.surface->UnlockRect();
    target.surface->Release();
    target = LockedTarget{};
}

}  // namespace

void FeedbackWeights(int32_t motionBlurLevel, float* feedbackWeight, float* prevWeight,
                     float* texelWeight) {
    const float level = static_cast<float>(motionBlurLevel) * 0.1f;
    const float power = std::pow(level, 0.27f);
    const float feedback = power * 0.97f;
    *feedbackWeight = feedback;
    *texelWeight = (1.0f - feedback) * 255.0f;
    *prevWeight = feedback * 255.0f;
}

int32_t BlockEdge(int gridIndex, int32_t size, int gridSpan) {
    return static_cast<int32_t>(int64_t{gridIndex} * size / gridSpan);
}

void ComposeFrame() {
    float prevWeightF = 0.0f;
    float texelWeightF = 0.0f;
    FeedbackWeights(gSaver.tunables.motionBlurLevel, &gSaver.compose.feedbackWeight, &prevWeightF,
                    &texelWeightF);
    // The single-precision mode of the warp grid ends here, before any lock.
    if (gSaver.motion.floatMode.changed) LeaveWarpFloatMode(gSaver.motion.floatMode);
    const int32_t prevWeight = TruncateToInt32(prevWeightF);
    const int32_t texelWeight = TruncateToInt32(texelWeightF);

    RenderTargets& targets = gSaver.targets;
    const uint32_t n = gSaver.shell.frameCounter;
    LockedTarget previous = LockTarget(targets.texture[n & 1u]);
    LockedTarget next = LockTarget(targets.texture[(n + 1u) & 1u]);

    const TextureSlots& slots = gSaver.textures.slots;
    // A failed lock renders nothing: no block may touch its pointer.
    if (slots.width[0] == 256 && slots.height[0] == 256 && slots.pixels[0] != nullptr &&
        previous.bits != nullptr && next.bits != nullptr) {
        const auto* image = reinterpret_cast<const uint32_t*>(slots.pixels[0]);
        const RowKernels& rows = *gSaver.compose.rows;
        const PaddedImage* padded = rows.readsPadded ? PaddedSlotZero() : nullptr;
        const int32_t w = targets.targetWidth;
        const int32_t h = targets.targetHeight;
        const uint8_t bilinear = gSaver.tunables.bilinearSampling;
        const WarpGrid& grid = gSaver.motion.grid;
        for (int gy = 0; gy < 2 * kBlockRows; gy += 2) {
            const int32_t y0 = BlockEdge(gy, h, 26);
            const int32_t y1 = BlockEdge(gy + 2, h, 26);
            for (int gx = 0; gx < 2 * kBlockColumns; gx += 2) {
                const int32_t x0 = BlockEdge(gx, w, 34);
                const int32_t x1 = BlockEdge(gx + 2, w, 34);
                WarpBlock(rows, padded, grid.node[gx][gy], grid.node[gx + 2][gy],
                          grid.node[gx][gy + 2], grid.node[gx + 2][gy + 2], x0, y0, x1, y1,
                          previous.bits, prevWeight, texelWeight, next.bits, w, image, bilinear);
            }
        }
    }

    UnlockTarget(next);
    UnlockTarget(previous);
}

}  // namespace tp
