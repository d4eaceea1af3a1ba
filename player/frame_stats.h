// --stats: how long the module's frames took, as the host timed them.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "host/frame_times.h"

namespace tp::player {

class FrameStats {
  public:
    void Add(double ms) { times_.Add(ms); }
    // From the start to the end of the first frame.
    void NoteFirstFrame(double ms) { firstFrameMs_ = ms; }
    // From the start to the end of the first frame that showed a picture.
    void NoteFirstPicture(double ms) { firstPictureMs_ = ms; }
    // The chosen folder showed nothing: when the bundled pictures came in,
    // why, and the library line of that folder.
    void NoteFallback(double ms, std::string why, std::string library) {
        fallbackMs_ = ms;
        fallbackWhy_ = std::move(why);
        chosenLibrary_ = std::move(library);
    }
    // A line about the picture library, printed after the frame times.
    void NoteLibrary(std::string line) { library_ = std::move(line); }
    // The saver cannot tell when a picture shows (the module's catalogue).
    void NoteNoPictureKnown(bool unknown) { pictureUnknown_ = unknown; }
    // Frames, median, 99th percentile, maximum (all, and after the first),
    // and how many took longer than a 60 Hz frame, of the frames kept.
    void Print(std::FILE* out) const;

  private:
    host::FrameTimes times_;  // the first 65536 kept, every one counted
    double firstFrameMs_ = -1;
    double firstPictureMs_ = -1;
    double fallbackMs_ = -1;
    bool pictureUnknown_ = false;
    std::string fallbackWhy_, chosenLibrary_;
    std::string library_;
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
