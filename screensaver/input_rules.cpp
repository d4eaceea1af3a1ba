/*
 * Ends full-screen mode once the pointer leaves a circle of kMouseSlackPixels around its anchor:
 * (3, 2) away gives 13 against 16 and stays, (4, 1) gives 17 and ends.
 */
#include "screensaver/input_rules.h"

namespace tp::saver {

void AnchorMouse(MouseWatch* watch, int x, int y) {
    watch->anchored = true;
    watch->x = x;
    watch->y = y;
}

bool MouseMoveEnds(MouseWatch* watch, int x, int y) {
    if (!watch->anchored) {
        AnchorMouse(watch, x, y);
        return false;
    }
    const long dx = x - watch->x, dy = y - watch->y;
    return dx * dx + dy * dy > long{kMouseSlackPixels} * kMouseSlackPixels;
}

}  // namespace tp::saver
