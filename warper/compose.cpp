// One frame: a block per pair of grid steps, over pixels the caller locked.
#include "warper/compose.h"

#include <cmath>
#include <new>

#include "motion/float_mode.h"
#include "warper/cubic_span.h"

namespace tp {

namespace {

// The padded image of this frame's picture; null when it cannot be had.
const PaddedImage* PaddedImageOf(ComposeState& state, const FramePixels& frame) {
    if (!EnsurePaddedImage(state)) return nullptr;
    if (!state.paddedValid || state.paddedPixels != frame.image ||
        state.paddedChangeCount != frame.imageChangeCount) {
        state.kernels.pad(frame.image, state.padded.get());
        state.paddedPixels = frame.image;
        state.paddedChangeCount = frame.imageChangeCount;
        state.paddedValid = true;
    }
    return state.padded.get();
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

bool EnsurePaddedImage(ComposeState& state) {
    if (state.padded == nullptr) state.padded.reset(new (std::nothrow) PaddedImage());
    return state.padded != nullptr;
}

void TakeFeedbackWeights(ComposeState& state, int32_t motionBlurLevel) {
    FeedbackWeights(motionBlurLevel, &state.feedbackWeight, &state.prevWeight, &state.texelWeight);
}

void BuildFrameInWarpFloatMode(MotionState& motion, ComposeState& compose, const Tunables& tunables,
                               int32_t width, int32_t height) {
    TakeParamsInCallerFloatMode(motion, tunables);
    const FloatMode caller = EnterWarpFloatMode();
    BuildWarpGrid(motion, tunables, width, height);
    TakeFeedbackWeights(compose, tunables.motionBlurLevel);
    if (caller.changed) LeaveWarpFloatMode(caller);
}

void ComposeFrame(ComposeState& state, const WarpGrid& grid, const FramePixels& frame,
                  const Tunables& tunables) {
    // A failed lock gives a null frame: no block may touch its pointer.
    if (frame.imageWidth != kWarpImageSize || frame.imageHeight != kWarpImageSize ||
        frame.image == nullptr || frame.previous == nullptr || frame.next == nullptr) {
        return;
    }
    const int32_t prevWeight = TruncateToInt32(state.prevWeight);
    const int32_t texelWeight = TruncateToInt32(state.texelWeight);
    const RowKernels& rows = *state.kernels.rows;
    const int32_t w = frame.width;
    const int32_t h = frame.height;
    BlockJob job;
    job.image = frame.image;
    job.padded = rows.readsPadded ? PaddedImageOf(state, frame) : nullptr;
    if (rows.readsPadded && job.padded == nullptr) return;
    job.previous = frame.previous;
    job.destination = frame.next;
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

}  // namespace tp
