// --stats: how long the module's frames took, as the host timed them.
#pragma once

#include <chrono>
#include <cstdio>
#include <vector>

namespace tp::player {

class FrameStats {
  public:
    FrameStats() { millis_.reserve(1 << 16); }
    void Add(double ms) { millis_.push_back(ms); }
    // Frames, median, 99th percentile, maximum (all, and after the first),
    // and how many took longer than a 60 Hz frame.
    void Print(std::FILE* out) const;

  private:
    std::vector<double> millis_;
};

// Adds the time from its making to its end to `stats`, when there are any.
class FrameTimer {
  public:
    explicit FrameTimer(FrameStats* stats)
        : stats_(stats), start_(std::chrono::steady_clock::now()) {}
    ~FrameTimer() {
        if (stats_ == nullptr) return;
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start_;
        stats_->Add(took.count());
    }
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

  private:
    FrameStats* stats_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace tp::player
