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

}  // namespace tp::player
