#include "host/present_judge.h"

#include <algorithm>

namespace tp::host {

bool PresentJudge::Waits(double intervalMs) {
    if (!waits_ || !(intervalMs > 0)) return waits_;
    intervals_[static_cast<size_t>(count_++)] = intervalMs;
    if (count_ < kJudgedFrames) return true;
    count_ = 0;
    std::array<double, kJudgedFrames> sorted = intervals_;
    std::nth_element(sorted.begin(), sorted.begin() + kJudgedFrames / 2, sorted.end());
    // Under 70 % of the period: a 75 Hz display reported as 60 Hz still waits.
    waits_ = sorted[kJudgedFrames / 2] >= periodMs_ * 0.7;
    return waits_;
}

}  // namespace tp::host
