// Renders the next frame on the CPU into the render targets.
#pragma once

#include <cstdint>

#include "motion/warp_grid.h"
#include "shell/render_targets.h"
#include "textures/slots.h"
#include "tidepool/tunables.h"
#include "warper/block_warper.h"
#include "warper/row_kernels.h"

namespace tp {

struct ComposeState {
    float feedbackWeight = 0.0f;  // share of the previous frame, recomputed every frame
    // This frame's weights, taken in the warp float mode, truncated after it.
    float prevWeight = 0.0f;
    float texelWeight = 0.0f;
    const RowKernels* rows = &ScalarRowKernels();  // chosen at every start
    PadKernel pad = PadImage;                      // likewise
    // What the padded copy of slot 0 was made from; a fresh state forces a refresh.
    const uint8_t* paddedPixels = nullptr;
    uint32_t paddedChangeCount = 0;
    bool paddedValid = false;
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

// Renders frame `frameCounter` from the grid and slot 0 into its target,
// blended with the previous frame's. Runs after the warp float mode ends.
void ComposeFrame(ComposeState& state, const WarpGrid& grid, const TextureSlots& slots,
                  const RenderTargets& targets, uint32_t frameCounter, const Tunables& tunables);

}  // namespace tp
