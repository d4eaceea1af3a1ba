// Whether the present waits for the display, judged from the frame
// intervals, since a display may claim a refresh its present does not wait
// for (Xvfb, a virtual display, a driver that ignores vsync). The intervals
// are judged in windows of kJudgedFrames, one after another: once a
// window's median is well under the display's period, nothing waited, and
// from then on the host paces by a timer. A few fast presents while a swap
// queue fills, or slow first frames (the first picture's decode), decide
// nothing.
#pragma once

#include <array>

namespace tp::host {

inline constexpr int kJudgedFrames = 30;

class PresentJudge {
  public:
    explicit PresentJudge(double periodMs = 1000.0 / 60) : periodMs_(periodMs) {}
    // One frame's interval, start to start; true while the present is taken
    // to wait, false from the window that showed it does not.
    bool Waits(double intervalMs);
    double periodMs() const { return periodMs_; }

  private:
    double periodMs_;
    std::array<double, kJudgedFrames> intervals_{};
    int count_ = 0;
    bool waits_ = true;
};

}  // namespace tp::host
