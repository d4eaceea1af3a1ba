// When full-screen mode ends on the mouse. Portable, so that its test also
// runs in the Linux build.
#pragma once

namespace tp::saver {

// More than this many pixels from where the pointer was at the start.
inline constexpr int kMouseSlackPixels = 4;

struct MouseWatch {
    bool anchored = false;
    int x = 0, y = 0;  // screen position at the start
};

// Where the pointer was when the screensaver started.
void AnchorMouse(MouseWatch* watch, int x, int y);
// A mouse move to (x, y) in screen coordinates; true when it ends the
// screensaver. Windows sends a move when a window appears under the
// pointer: that one is at the anchor, or, without an anchor, becomes it.
bool MouseMoveEnds(MouseWatch* watch, int x, int y);

}  // namespace tp::saver
