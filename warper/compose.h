// Renders the next frame on the CPU, from plain pixels the caller has
// locked: the warper never sees a device.
#pragma once

#include <cstdint>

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
    // The image padded for the packed paths: a cache, sized at the start
    // (PrepareCompose), and what it was made from; a fresh state forces a
    // refresh.
    PaddedImage padded{kMinImageLog2};
    const uint32_t* paddedPixels = nullptr;
    uint32_t paddedChangeCount = 0;
    bool paddedValid = false;
};

// One frame's pixels. Both frames are width x height, rows packed.
struct FramePixels {
    const uint32_t* image = nullptr;  // the picture on show; drawn only at N x N
    int imageLog2 = kMinImageLog2;    // log2(N): the run's image size
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    uint32_t imageChangeCount = 0;       // changes whenever the image's pixels do
    const uint32_t* previous = nullptr;  // the previous frame; nothing is drawn while null
    uint32_t* next = nullptr;            // the frame drawn; nothing is drawn while null
    int32_t width = 0;
    int32_t height = 0;
};

// The padded copy's buffer for images of 2^imageLog2 texels a side, made
// once per start so that no frame allocates; false when it cannot be had
// (the packed loops then fall back to the scalar ones).
bool PrepareCompose(ComposeState& state, int imageLog2);

// The feedback weights for a blur level, as (prev, texel), before truncation.
void FeedbackWeights(int32_t motionBlurLevel, float* feedbackWeight, float* prevWeight,
                     float* texelWeight);

// Pixel position of grid column (or row) gridIndex on a target of `size`
// pixels spanned by `gridSpan` grid steps: gridIndex * size / gridSpan,
// rounded down, so neighbouring blocks share their edge exactly.
int32_t BlockEdge(int gridIndex, int32_t size, int gridSpan);

// This frame's feedback weights into `state`. Runs inside the warp float mode.
void TakeFeedbackWeights(ComposeState& state, int32_t motionBlurLevel);

// The frame's float bracket: the params taken in the caller's float mode,
// then, inside the warp float mode, the grid for a target of width x height
// and the feedback weights; the caller's mode is back on return. It lives
// here, above motion, because the weights are the warper's.
void BuildFrameInWarpFloatMode(MotionState& motion, ComposeState& compose, const Tunables& tunables,
                               int32_t width, int32_t height);

// One frame's blocks, ready to be drawn in any order and on any thread:
// each writes its own pixels of the next frame and reads only the image,
// its padded copy and the previous frame.
inline constexpr int kBlockColumns = kGridSpanColumns / 2;  // 17
inline constexpr int kBlockRows = kGridSpanRows / 2;        // 13
inline constexpr int kFrameBlocks = kBlockColumns * kBlockRows;
struct FrameBlocks {
    const WarpGrid* grid = nullptr;
    const RowKernels* rows = nullptr;
    BlockJob job;  // every field but the block's nodes and bounds
    int32_t width = 0, height = 0;
};

// The frame's blocks (the padded copy refreshed first); false when nothing
// is to be drawn (no image of the run's N, a failed lock).
bool PrepareFrameBlocks(ComposeState& state, const WarpGrid& grid, const FramePixels& frame,
                        const Tunables& tunables, FrameBlocks* blocks);
// Blocks first .. end - 1, numbered row by row from the top left.
void ComposeBlocks(const FrameBlocks& blocks, int first, int end);

// Renders the next frame from the grid and the image, blended with the
// previous frame, on the calling thread. Runs after the warp float mode ends.
void ComposeFrame(ComposeState& state, const WarpGrid& grid, const FramePixels& frame,
                  const Tunables& tunables);

}  // namespace tp
