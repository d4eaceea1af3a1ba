#include "player/frame_stats.h"

#include <algorithm>
#include <cmath>

namespace tp::player {

void FrameStats::Print(std::FILE* out) const {
    if (millis_.empty()) {
        std::fprintf(out, "tidepool: no module frames\n");
        return;
    }
    std::vector<double> sorted = millis_;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank.
    const auto rank = [&](double p) {
        const size_t k = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size())));
        return sorted[std::clamp<size_t>(k, 1, sorted.size()) - 1];
    };
    const double laterMax =
        millis_.size() > 1 ? *std::max_element(millis_.begin() + 1, millis_.end()) : 0.0;
    const auto over =
        std::count_if(millis_.begin(), millis_.end(), [](double ms) { return ms > 16.7; });
    std::fprintf(out,
                 "tidepool: module frames %zu: median %.3f ms, p99 %.3f ms, max %.3f ms "
                 "(first %.3f ms, max after it %.3f ms), over 16.7 ms: %ld\n",
                 millis_.size(), rank(0.5), rank(0.99), sorted.back(), millis_.front(), laterMax,
                 static_cast<long>(over));
    if (firstFrameMs_ >= 0)
        std::fprintf(out, "tidepool: first frame %.1f ms after the start\n", firstFrameMs_);
    if (firstPictureMs_ >= 0) {
        std::fprintf(out, "tidepool: first frame with a picture %.1f ms after the start\n",
                     firstPictureMs_);
    } else if (firstFrameMs_ >= 0 && !pictureUnknown_) {
        std::fprintf(out, "tidepool: no frame showed a picture\n");
    }
    if (fallbackMs_ >= 0) {
        std::fprintf(out,
                     "tidepool: fell back to the bundled pictures %.1f ms after the start: %s\n",
                     fallbackMs_, fallbackWhy_.c_str());
        if (!chosenLibrary_.empty())
            std::fprintf(out, "tidepool: the folder given: %s\n", chosenLibrary_.c_str());
        if (!library_.empty())
            std::fprintf(out, "tidepool: the bundled ones: %s\n", library_.c_str());
    } else if (!library_.empty()) {
        std::fprintf(out, "tidepool: %s\n", library_.c_str());
    }
}

}  // namespace tp::player
