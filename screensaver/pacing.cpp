/*
 * Gathers intervals into windows of kJudgedFrames and judges each full one by its median,
 * answering false in between.
 */
#include "screensaver/pacing.h"

#include <algorithm>

namespace tp::saver {

bool PresentDoesNotWait(PaceJudge* judge, float intervalMs, double periodMs) {
    // Written this way round, it also refuses NaN.
    if (!(intervalMs > 0)) return false;
    judge->intervals[static_cast<size_t>(judge->count++)] = intervalMs;
    if (judge->count < kJudgedFrames) return false;
    judge->count = 0;
    std::array<float, kJudgedFrames> sorted = judge->intervals;
    std::nth_element(sorted.begin(), sorted.begin() + kJudgedFrames / 2, sorted.end());
    // At a 16.7 ms period, the median must be under about 11.7 ms.
    return sorted[kJudgedFrames / 2] < periodMs * 0.7;
}

}  // namespace tp::saver
