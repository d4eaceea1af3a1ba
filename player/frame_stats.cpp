/*
 * Prints the timing summary of a run: the spread of the module's frame times, then when the first
 * frame and first picture came, then any fallback and the picture library's own account. Without
 * frame times it prints one line and leaves out the rest.
 */
#include "player/frame_stats.h"

#include <algorithm>

namespace tp::player {

void FrameStats::Print(std::FILE* out) const {
    const std::vector<double>& millis = times_.kept();
    if (millis.empty()) {
        std::fprintf(out, "tidepool: no module frames\n");
        return;
    }
    // The first frame is left out so that a slow start does not hide later stalls: times of 40, 5
    // and 9 ms give 9. A lone frame gives 0.
    const double laterMax =
        millis.size() > 1 ? *std::max_element(millis.begin() + 1, millis.end()) : 0.0;
    const auto over =
        std::count_if(millis.begin(), millis.end(), [](double ms) { return ms > 16.7; });
    std::fprintf(out,
                 "tidepool: module frames %llu: median %.3f ms, p99 %.3f ms, max %.3f ms "
                 "(first %.3f ms, max after it %.3f ms), over 16.7 ms: %ld\n",
                 static_cast<unsigned long long>(times_.count()), host::Percentile(times_, 0.5),
                 host::Percentile(times_, 0.99), host::MaxTime(times_), millis.front(), laterMax,
                 static_cast<long>(over));
    // A negative time means the event never happened.
    if (firstFrameMs_ >= 0)
        std::fprintf(out, "tidepool: first frame %.1f ms after the start\n", firstFrameMs_);
    if (firstPictureMs_ >= 0) {
        std::fprintf(out, "tidepool: first frame with a picture %.1f ms after the start\n",
                     firstPictureMs_);
    } else if (firstFrameMs_ >= 0 && !pictureUnknown_) {
        std::fprintf(out, "tidepool: no frame showed a picture\n");
    }
    // After a fallback two libraries may have been read, so each line says whose it is; otherwise
    // library_ is printed without a label.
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
