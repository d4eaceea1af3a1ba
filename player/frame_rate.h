// The frame rate as hacks show it in a corner: frames counted over about a
// second, and the text to draw, plus a small bitmap face for renderers that
// have no fonts of their own.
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

// Glyph rows of a 3 x 5 face for the meter's characters (digits, '.', ' ',
// '-', 'f', 'p', 's'): bit 2 is the left column. Unknown characters are blank.
const uint8_t* GlyphRows(char c);
inline constexpr int kGlyphWidth = 3;
inline constexpr int kGlyphHeight = 5;

// Lays text out in the top-left corner: fill(x, y, w, h, white) paints a
// black box, then the white dots of each glyph.
template <class Fill>
void DrawCornerText(const std::string& text, const Fill& fill) {
    constexpr int kScale = 2, kMargin = 4;
    const int advance = (kGlyphWidth + 1) * kScale;
    fill(kMargin, kMargin, static_cast<int>(text.size()) * advance + kScale,
         (kGlyphHeight + 2) * kScale, false);
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* rows = GlyphRows(text[i]);
        for (int y = 0; y < kGlyphHeight; ++y) {
            for (int x = 0; x < kGlyphWidth; ++x) {
                if (((rows[y] >> (kGlyphWidth - 1 - x)) & 1) == 0) continue;
                fill(kMargin + kScale + static_cast<int>(i) * advance + x * kScale,
                     kMargin + kScale + y * kScale, kScale, kScale, true);
            }
        }
    }
}

}  // namespace tp::player
