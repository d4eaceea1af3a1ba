// The frame rate as hacks show it in a corner: frames counted over about a
// second, and the text to draw (player/text_face.h draws it).
#pragma once

#include <cstdint>
#include <string>

namespace tp::player {

class FrameRateMeter {
  public:
    // Counts one presented frame at nowMs; true when the text changed.
    bool Frame(uint64_t nowMs);
    const std::string& text() const { return text_; }

  private:
    uint64_t since_ = 0;
    long frames_ = -1;  // -1: no frame seen yet
    std::string text_ = "-- fps";
};

// Whether a renderer's claimed vsync is real: not once this many presents
// in a row come back in under half the refresh interval, which means
// nothing is waiting for the screen. A few fast ones while the swap queue
// fills are not enough.
class VsyncCheck {
  public:
    static constexpr int kFastPresentsToDistrust = 10;
    explicit VsyncCheck(double refreshHz) : halfIntervalMs_(500.0 / refreshHz) {}
    // The time since the last present, in milliseconds; false from the point
    // the vsync is no longer trusted on.
    bool Present(double intervalMs) {
        fast_ = intervalMs < halfIntervalMs_ ? fast_ + 1 : 0;
        if (fast_ >= kFastPresentsToDistrust) trusted_ = false;
        return trusted_;
    }

  private:
    double halfIntervalMs_;
    int fast_ = 0;
    bool trusted_ = true;
};

}  // namespace tp::player
