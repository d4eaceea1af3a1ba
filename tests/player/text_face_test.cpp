#include "player/text_face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/fallback.h"

namespace tp::player {
namespace {

// About 2 % of the view's height, never under 8 pixels: the frame rate is
// as readable on a 4K screen as in a small window.
TEST(TextFace, ScalesWithTheView) {
    for (const int height : {240, 480, 720, 1080, 1440, 2160, 4320}) {
        const int glyph = TextScaleFor(height) * kFaceHeight;
        EXPECT_GE(glyph, 8) << height;
        if (height >= 720) {
            EXPECT_NEAR(glyph, height * 0.02, kFaceHeight / 2.0 + 0.5) << height;
        }
    }
}

// The layout stays in its box, draws every lit dot of a glyph once, and
// shows what the face lacks as '?'.
TEST(TextFace, LaysOutLitRunsInsideEachLinesBox) {
    const std::vector<std::string> lines = {"Hi 9", FaceText("caf\xC3\xA9\x01")};
    EXPECT_EQ(lines[1], "caf??");
    std::vector<TextRect> rects;
    const int scale = 3;
    LayOutText(lines, 10, 20, scale, &rects);
    int boxes = 0;
    long lit = 0;
    for (const TextRect& r : rects) {
        if (!r.white) {
            ++boxes;
            continue;
        }
        lit += static_cast<long>(r.w) * r.h;
        EXPECT_GE(r.x, 10);
        EXPECT_GE(r.y, 20);
        EXPECT_LE(r.x + r.w, 10 + TextWidth(lines, scale));
        EXPECT_LE(r.y + r.h, 20 + TextHeight(lines.size(), scale));
    }
    EXPECT_EQ(boxes, 2);
    long dots = 0;
    for (const std::string& line : lines) {
        for (const char c : line) {
            for (int row = 0; row < kFaceRows; ++row) dots += __builtin_popcount(FaceRows(c)[row]);
        }
    }
    EXPECT_EQ(lit, dots * scale * scale);
    EXPECT_EQ(FaceRows('\x7F'), FaceRows('?'));
}

// p, y, g, q and j reach below the baseline (so "tidepool --check" never
// reads "tidePool --check"), and nothing else does but the comma and
// semicolon's tails, which stay above it.
TEST(TextFace, OnlyTheDescendersReachBelowTheBaseline) {
    for (char c = ' '; c <= '~'; ++c) {
        const uint8_t* rows = FaceRows(c);
        const bool below = rows[kFaceHeight] != 0 || rows[kFaceHeight + 1] != 0;
        const bool descends = c == 'p' || c == 'y' || c == 'g' || c == 'q' || c == 'j';
        EXPECT_EQ(below, descends) << c;
    }
    // p is not P: its bowl sits on the x-height, its stem below the line.
    EXPECT_NE(std::vector<uint8_t>(FaceRows('p'), FaceRows('p') + kFaceRows),
              std::vector<uint8_t>(FaceRows('P'), FaceRows('P') + kFaceRows));
    EXPECT_EQ(FaceRows('p')[0] | FaceRows('p')[1], 0);
    // The line's box holds the descender.
    std::vector<TextRect> rects;
    const std::string line = "gypsy jq";
    LayOutText({&line, 1}, 0, 0, 2, &rects);
    int lowest = 0;
    for (const TextRect& r : rects) {
        if (r.white) lowest = std::max(lowest, r.y + r.h);
    }
    EXPECT_GT(lowest, (1 + kFaceHeight) * 2);
    EXPECT_LE(lowest, TextHeight(1, 2));
}

// The note sits at the bottom-left, inside the view even for a long folder
// name, and goes once its time is up (the caller passes no note then).
TEST(TextFace, TheFallbackNoteFitsTheView) {
    const std::vector<std::string> note = FallbackNote("/home/someone/Pictures/Holidays 2025");
    ASSERT_EQ(note.size(), 3u);
    EXPECT_NE(note[2].find("tidepool --check '/home/someone/Pictures/Holidays 2025'"),
              std::string::npos);
    std::vector<TextRect> rects;
    const std::string fps = "60.0 fps";
    LayOutOverlay(&fps, note, 640, 480, &rects);
    int lowest = 0;
    for (const TextRect& r : rects) {
        EXPECT_GE(r.x, 0);
        EXPECT_LE(r.x + r.w, 640);
        EXPECT_LE(r.y + r.h, 480);
        lowest = std::max(lowest, r.y + r.h);
    }
    EXPECT_GT(lowest, 400);
    LayOutOverlay(&fps, {}, 640, 480, &rects);
    for (const TextRect& r : rects) EXPECT_LT(r.y, 40) << "only the frame rate, at the top";
}

}  // namespace
}  // namespace tp::player
