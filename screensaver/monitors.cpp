#include "screensaver/monitors.h"

#include <algorithm>

namespace tp::saver {
namespace {

int64_t Area(const MonitorRect& m) {
    return static_cast<int64_t>(m.right - m.left) * (m.bottom - m.top);
}

bool SameArea(const MonitorRect& a, const MonitorRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

MonitorLayout LayOutMonitors(const std::vector<MonitorRect>& monitors) {
    std::vector<MonitorRect> kept;
    for (const MonitorRect& m : monitors) {
        if (m.right <= m.left || m.bottom <= m.top) continue;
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
        if (a > best || (a == best && kept[i].primary && !kept[drawing].primary)) drawing = i;
    }
    std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(drawing),
                kept.begin() + static_cast<std::ptrdiff_t>(drawing) + 1);

    layout.frameWidth = kept[0].right - kept[0].left;
    layout.frameHeight = kept[0].bottom - kept[0].top;
    for (size_t i = 0; i < kept.size(); ++i) {
        MonitorWindow window;
        window.area = kept[i];
        window.sourceWidth = layout.frameWidth;
        window.sourceHeight = layout.frameHeight;
        window.drawsFrame = i == 0;
        layout.windows.push_back(window);
    }
    return layout;
}

bool SameMonitors(const std::vector<MonitorRect>& a, const std::vector<MonitorRect>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const MonitorRect& x, const MonitorRect& y) {
                          return x.left == y.left && x.top == y.top && x.right == y.right &&
                                 x.bottom == y.bottom && x.primary == y.primary;
                      });
}

}  // namespace tp::saver
