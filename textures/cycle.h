// The clock-driven hold / cross-fade schedule of the images.
#pragma once

#include <cstdint>

namespace tp {

struct ImageCycle {
    int32_t initialImagePending = 1;  // the first image has not been placed yet
    float lastChangeTime = 0.0f;      // smoothedClock when the current image became the sole one
    int32_t crossFadeActive = 0;      // this fade has already swapped and loaded
};

void AdvanceImageCycle();

}  // namespace tp
