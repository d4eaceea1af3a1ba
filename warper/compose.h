// Renders the next frame on the CPU into the render targets.
#pragma once

namespace tp {

struct ComposeState {
    float feedbackWeight = 0.0f;  // share of the previous frame, recomputed every composition
};

void ComposeFrame();

}  // namespace tp
