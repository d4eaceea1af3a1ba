// Text drawn over the view as filled rectangles, for renderers that have no
// fonts of their own (an SDL renderer, a bare X window): a 5 x 7 face of
// printable ASCII with two rows below the baseline for the descenders,
// scaled with the view, each line on a black box.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tp::player {

inline constexpr int kFaceWidth = 5;
inline constexpr int kFaceHeight = 7;   // a capital's height, which the scale follows
inline constexpr int kFaceDescent = 2;  // below the baseline, for p, y, g, q and j
inline constexpr int kFaceRows = kFaceHeight + kFaceDescent;

// The kFaceRows rows of a glyph (bit 4 the left column), the top first; '?'
// for what the face lacks.
const uint8_t* FaceRows(char c);

// The glyph scale for a view this high: text about 2 % of it, and never
// under 8 pixels.
int TextScaleFor(int viewHeight);

struct TextRect {
    int x, y, w, h;
    bool white;  // else the black box behind a line
};

// Lays lines out with their top-left corner at x, y: for each line its box,
// then the white runs of its glyphs' rows. Appends to *out, which a caller
// keeps from frame to frame.
void LayOutText(std::span<const std::string> lines, int x, int y, int scale,
                std::vector<TextRect>* out);

// The size LayOutText gives those lines.
int TextWidth(std::span<const std::string> lines, int scale);
int TextHeight(size_t lineCount, int scale);

// Text the face can show: printable ASCII stays, anything else (a UTF-8
// character whole, a control byte) becomes one '?'.
std::string FaceText(const std::string& text);

}  // namespace tp::player
