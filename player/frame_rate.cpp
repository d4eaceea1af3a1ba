/*
 * Counts presented frames and renews the text once at least a second has passed.
 */
#include "player/frame_rate.h"

#include <cstdio>

namespace tp::player {

bool FrameRateMeter::Frame(uint64_t nowMs) {
    if (frames_ < 0) {
        since_ = nowMs;
        frames_ = 0;
        return false;
    }
    // The first frame only starts the clock, so frames_ counts intervals: 30 in 1200 ms give "25.0
    // fps".
    ++frames_;
    const uint64_t elapsed = nowMs - since_;
    if (elapsed < 1000) return false;
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.1f fps",
                  static_cast<double>(frames_) * 1000.0 / static_cast<double>(elapsed));
    text_ = buffer;
    since_ = nowMs;
    frames_ = 0;
    return true;
}

}  // namespace tp::player
