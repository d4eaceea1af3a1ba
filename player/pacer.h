// Frame pacing on the monotonic clock, for window mode where the display
// does not wait for its refresh and for hack mode, which has no vsync: each
// frame is due one interval after the last. A late frame counts again from
// now rather than rushing to catch up, and a signal cuts the sleep short, so
// that a quit request is seen at once.
#pragma once

#include <cstdint>

namespace tp::player {

class Pacer {
  public:
    explicit Pacer(double intervalMs);
    // Sleeps until the next frame is due.
    void Wait();
    // The frame was paced by something else (a vsync that waits): count
    // from now.
    void Restart();

  private:
    int64_t intervalNs_;
    int64_t nextNs_;
};

// The interval between frames: the display's, or XScreenSaver's -delay
// (microseconds) when that is longer, which caps the frame rate.
inline double FrameIntervalMs(double displayIntervalMs, long delayUs) {
    const double delayMs = static_cast<double>(delayUs) / 1000.0;
    return delayMs > displayIntervalMs ? delayMs : displayIntervalMs;
}

}  // namespace tp::player
