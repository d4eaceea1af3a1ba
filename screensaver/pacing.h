// Whether the present paces the frames: judged from the frame intervals,
// since a display may claim a refresh rate its present does not wait for
// (a virtual display, Xvfb under Wine). Portable, tested in the Linux build.
#pragma once

#include <array>

namespace tp::saver {

inline constexpr int kJudgedFrames = 30;

struct PaceJudge {
    std::array<float, kJudgedFrames> intervals{};
    int count = 0;
};

// One frame's interval (start to start). True once a full window of them has
// a median well under the display's period: the present did not wait, and
// a timer must pace instead. Windows are judged one after another, so slow
// first frames (the first picture's decode) decide nothing.
bool PresentDoesNotWait(PaceJudge* judge, float intervalMs, double periodMs);

}  // namespace tp::saver
