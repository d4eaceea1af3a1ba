/*
 * Turns a list of monitor rectangles into one window each, with the part of the shared frame it
 * shows. LayOutMonitors drops empty and repeated rectangles, moves the largest to the front, takes
 * its size as the frame's, and has CropForScreen cut the middle for each window. SameMonitors
 * compares two raw lists, before any of that merging.
 */
#include "screensaver/monitors.h"

#include <algorithm>
#include <cmath>

namespace tp::saver {
namespace {

// Widened before the multiplication, so that the product is formed in 64 bits.
int64_t Area(const MonitorRect& m) {
    return static_cast<int64_t>(m.right - m.left) * (m.bottom - m.top);
}

bool SameArea(const MonitorRect& a, const MonitorRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

SourceRect CropForScreen(int32_t frameWidth, int32_t frameHeight, int32_t viewWidth,
                         int32_t viewHeight, int32_t screenWidth, int32_t screenHeight) {
    SourceRect rect{0, 0, frameWidth, frameHeight};
    if (viewWidth <= 0 || viewHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return rect;
    // Cross products, exact in 64 bits: which way the screen is narrower.
    const int64_t screenByView = int64_t{screenWidth} * viewHeight;
    const int64_t viewByScreen = int64_t{viewWidth} * screenHeight;
    // The screen is narrower than the view, so the sides go and the height stays. A 256 x 256
    // frame for a 1920 x 1080 view on a 1024 x 768 screen: 1105920 / 1474560 = 0.75, so width 192
    // at x 32.
    if (screenByView < viewByScreen) {
        const double share = static_cast<double>(screenByView) / static_cast<double>(viewByScreen);
        // At least one pixel, since an extreme shape could round to an empty source.
        rect.width = std::max(1, static_cast<int32_t>(std::lround(frameWidth * share)));
        rect.x = (frameWidth - rect.width) / 2;
    } else if (screenByView > viewByScreen) {
        const double share = static_cast<double>(viewByScreen) / static_cast<double>(screenByView);
        rect.height = std::max(1, static_cast<int32_t>(std::lround(frameHeight * share)));
        rect.y = (frameHeight - rect.height) / 2;
    }
    return rect;
}

MonitorLayout LayOutMonitors(const std::vector<MonitorRect>& monitors) {
    std::vector<MonitorRect> kept;
    for (const MonitorRect& m : monitors) {
        if (m.right <= m.left || m.bottom <= m.top) continue;
        // A mirrored rectangle adds no window, but its primary flag is kept whichever copy carried
        // it, because the tie below depends on it.
        auto same = std::find_if(kept.begin(), kept.end(),
                                 [&](const MonitorRect& k) { return SameArea(k, m); });
        if (same == kept.end()) {
            kept.push_back(m);
        } else {
            same->primary = same->primary || m.primary;
        }
    }
    MonitorLayout layout;
    if (kept.empty()) return layout;

    size_t drawing = 0;
    for (size_t i = 1; i < kept.size(); ++i) {
        const int64_t a = Area(kept[i]), best = Area(kept[drawing]);
        // Strictly larger wins, so among equals the first listed stays unless a later one is the
        // primary.
        if (a > best || (a == best && kept[i].primary && !kept[drawing].primary)) drawing = i;
    }
    // Brings the drawing monitor to the front and keeps the others in order: A, B, C with C
    // drawing becomes C, A, B.
    std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(drawing),
                kept.begin() + static_cast<std::ptrdiff_t>(drawing) + 1);

    layout.frameWidth = kept[0].right - kept[0].left;
    layout.frameHeight = kept[0].bottom - kept[0].top;
    for (size_t i = 0; i < kept.size(); ++i) {
        MonitorWindow window;
        window.area = kept[i];
        // View and frame are the same size here, so the first window gets the whole frame.
        const SourceRect source = CropForScreen(
            layout.frameWidth, layout.frameHeight, layout.frameWidth, layout.frameHeight,
            kept[i].right - kept[i].left, kept[i].bottom - kept[i].top);
        window.sourceX = source.x;
        window.sourceY = source.y;
        window.sourceWidth = source.width;
        window.sourceHeight = source.height;
        window.drawsFrame = i == 0;
        layout.windows.push_back(window);
    }
    return layout;
}

bool SameMonitors(const std::vector<MonitorRect>& a, const std::vector<MonitorRect>& b) {
    // Given both ends, std::equal also returns false for lists of different lengths.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const MonitorRect& x, const MonitorRect& y) {
                          return x.left == y.left && x.top == y.top && x.right == y.right &&
                                 x.bottom == y.bottom && x.primary == y.primary;
                      });
}

}  // namespace tp::saver
