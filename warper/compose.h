// Renders the next frame on the CPU, from plain pixels the caller has
// locked: the warper never sees a device.
#pragma once

#include <cstdint>
#include <memory>

#include "motion/warp_grid.h"
#include "tidepool/tunables.h"
#include "warper/block_warper.h"
#include "warper/row_kernels.h"

namespace tp {

struct ComposeState {
    float feedbackWeight = 0.0f;  // share of the previous frame, recomputed every frame
    // This frame's weights, taken in the warp float mode, truncated after it.
    float prevWeight = 0.0f;
    float texelWeight = 0.0f;
    WarpKernels kernels = ScalarWarpKernels();  // chosen at every start
    // The image padded for the packed paths: a cache, made by the first
    // frame that needs it (or by EnsurePaddedImage, so that a run's frames
    // allocate nothing), and what it was made from; a fresh state forces a
    // refresh.
    std::unique_ptr<PaddedImage> padded;
    const uint32_t* paddedPixels = nullptr;
    uint32_t paddedChangeCount = 0;
    bool paddedValid = false;
};

// One frame's pixels. Both frames are width x height, rows packed.
struct FramePixels {
    const uint32_t* image = nullptr;  // the picture on show; drawn only at kWarpImageSize square
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    uint32_t imageChangeCount = 0;       // changes whenever the image's pixels do
    const uint32_t* previous = nullptr;  // the previous frame; nothing is drawn while null
    uint32_t* next = nullptr;            // the frame drawn; nothing is drawn while null
    int32_t width = 0;
    int32_t height = 0;
};

// The feedback weights for a blur level, as (prev, texel), before truncation.
void FeedbackWeights(int32_t motionBlurLevel, float* feedbackWeight, float* prevWeight,
                     float* texelWeight);

// Pixel position of grid column (or row) gridIndex on a target of `size`
// pixels spanned by `gridSpan` grid steps: gridIndex * size / gridSpan,
// rounded down, so neighbouring blocks share their edge exactly.
int32_t BlockEdge(int gridIndex, int32_t size, int gridSpan);

// This frame's feedback weights into `state`. Runs inside the warp float mode.
void TakeFeedbackWeights(ComposeState& state, int32_t motionBlurLevel);
// The padded copy's storage; false when it cannot be had (the packed paths
// then draw nothing).
bool EnsurePaddedImage(ComposeState& state);

// The frame's float bracket: the params taken in the caller's float mode,
// then, inside the warp float mode, the grid for a target of width x height
// and the feedback weights; the caller's mode is back on return. It lives
// here, above motion, because the weights are the warper's.
void BuildFrameInWarpFloatMode(MotionState& motion, ComposeState& compose, const Tunables& tunables,
                               int32_t width, int32_t height);

// Renders the next frame from the grid and the image, blended with the
// previous frame. Runs after the warp float mode ends.
void ComposeFrame(ComposeState& state, const WarpGrid& grid, const FramePixels& frame,
                  const Tunables& tunables);

}  // namespace tp
