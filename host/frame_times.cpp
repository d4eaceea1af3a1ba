/*
 * Finds the longest kept frame time; times counted past the room are not seen.
 */
#include "host/frame_times.h"

#include <algorithm>

namespace tp::host {

double MaxTime(const FrameTimes& times) {
    const std::vector<double>& kept = times.kept();
    return kept.empty() ? 0 : *std::max_element(kept.begin(), kept.end());
}

}  // namespace tp::host
