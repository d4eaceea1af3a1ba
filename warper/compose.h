// Renders the next frame on the CPU into the render targets.
#pragma once

#include <cstdint>

#include "warper/block_warper.h"
#include "warper/row_kernels.h"

namespace tp {

struct ComposeState {
    float feedbackWeight = 0.0f;  // share of the previous frame, recomputed every composition
    const RowKernels* rows = &ScalarRowKernels();  // chosen at every start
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

void ComposeFrame();

}  // namespace tp
