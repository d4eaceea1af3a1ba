// One frame: both locks, a block per pair of grid steps, then unlock and
// release in reverse order.
#include "warper/compose.h"

#include <cmath>

#include "warper/cubic_span.h"

namespace tp {

namespace {

// Slot 0 padded for the packed paths. Kept out of SaverState because it is a
// cache: ComposeState records what it was made from, and resetting that
// forces a refresh. A quarter megabyte here also keeps SaverLoad's reset of
// ComposeState off the stack.
PaddedImage gPaddedSlot;

const PaddedImage* PaddedSlotZero(ComposeState& state, const TextureSlots& slots) {
    if (!state.paddedValid || state.paddedPixels != slots.pixels[0] ||
        state.paddedChangeCount != slots.changeCount) {
        state.pad(reinterpret_cast<const uint32_t*>(slots.pixels[0]), &gPaddedSlot);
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

void TakeFeedbackWeights(ComposeState& state, int32_t motionBlurLevel) {
    FeedbackWeights(motionBlurLevel, &state.feedbackWeight, &state.prevWeight, &state.texelWeight);
}

void ComposeFrame(ComposeState& state, const WarpGrid& grid, const TextureSlots& slots,
                  const RenderTargets& targets, uint32_t frameCounter, const Tunables& tunables) {
    const int32_t prevWeight = TruncateToInt32(state.prevWeight);
    const int32_t texelWeight = TruncateToInt32(state.texelWeight);

    LockedTarget previous = LockTarget(targets.texture[PreviousTarget(frameCounter)]);
    LockedTarget next = LockTarget(targets.texture[NextTarget(frameCounter)]);

    // A failed lock renders nothing: no block may touch its pointer.
    if (slots.width[0] == kSlotSize && slots.height[0] == kSlotSize && slots.pixels[0] != nullptr &&
        previous.bits != nullptr && next.bits != nullptr) {
        const RowKernels& rows = *state.rows;
        const int32_t w = targets.targetWidth;
        const int32_t h = targets.targetHeight;
        BlockJob job;
        job.image = reinterpret_cast<const uint32_t*>(slots.pixels[0]);
        job.padded = rows.readsPadded ? PaddedSlotZero(state, slots) : nullptr;
        job.previous = previous.bits;
        job.destination = next.bits;
        job.stride = w;
        job.prevWeight = prevWeight;
        job.texelWeight = texelWeight;
        job.bilinear = tunables.bilinearSampling;
        // A block spans two grid steps, corner to corner.
        for (int gy = 0; gy < kGridSpanRows; gy += 2) {
            job.y0 = BlockEdge(gy, h, kGridSpanRows);
            job.y1 = BlockEdge(gy + 2, h, kGridSpanRows);
            for (int gx = 0; gx < kGridSpanColumns; gx += 2) {
                job.x0 = BlockEdge(gx, w, kGridSpanColumns);
                job.x1 = BlockEdge(gx + 2, w, kGridSpanColumns);
                job.topLeft = grid.node[gx][gy];
                job.topRight = grid.node[gx + 2][gy];
                job.bottomLeft = grid.node[gx][gy + 2];
                job.bottomRight = grid.node[gx + 2][gy + 2];
                WarpBlockDispatch(rows, job);
            }
        }
    }

    UnlockTarget(next);
    UnlockTarget(previous);
}

}  // namespace tp
