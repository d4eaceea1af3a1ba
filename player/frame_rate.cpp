#include "player/frame_rate.h"

#include <cstdio>

namespace tp::player {

bool FrameRateMeter::Frame(uint64_t nowMs) {
    if (frames_ < 0) {
        since_ = nowMs;
        frames_ = 0;
        return false;
    }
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

const uint8_t* GlyphRows(char c) {
    static const uint8_t kDigits[10][kGlyphHeight] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
    };
    static const uint8_t kDot[kGlyphHeight] = {0, 0, 0, 0, 2};
    static const uint8_t kDash[kGlyphHeight] = {0, 0, 7, 0, 0};
    static const uint8_t kF[kGlyphHeight] = {3, 4, 7, 4, 4};
    static const uint8_t kP[kGlyphHeight] = {7, 5, 7, 4, 4};
    static const uint8_t kS[kGlyphHeight] = {3, 4, 2, 1, 6};
    static const uint8_t kBlank[kGlyphHeight] = {0, 0, 0, 0, 0};
    if (c >= '0' && c <= '9') return kDigits[c - '0'];
    switch (c) {
        case '.':
            return kDot;
        case '-':
            return kDash;
        case 'f':
            return kF;
        case 'p':
            return kP;
        case 's':
            return kS;
        default:
            return kBlank;
    }
}

}  // namespace tp::player
