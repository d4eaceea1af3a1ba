// Frame times as the hosts keep them: room for a fixed number, made once,
// so that steady frames allocate nothing (later ones are counted, not
// kept), and one percentile definition for every summary.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tp::host {

inline constexpr size_t kFrameTimesKept = 1 << 16;

class FrameTimes {
  public:
    explicit FrameTimes(size_t room = kFrameTimesKept) { kept_.reserve(room); }
    void Add(double ms) {
        ++count_;
        if (kept_.size() < kept_.capacity()) kept_.push_back(ms);
    }
    uint64_t count() const { return count_; }                  // every time added
    const std::vector<double>& kept() const { return kept_; }  // in order, the first ones
    bool empty() const { return kept_.empty(); }

  private:
    std::vector<double> kept_;
    uint64_t count_ = 0;
};

// The nearest-rank percentile: the smallest value with at least the
// fraction q (0 < q <= 1) of them at or below it; 0 when there are none.
template <class T>
double NearestRank(std::vector<T> values, double q) {
    if (values.empty()) return 0;
    const double rank = std::ceil(q * static_cast<double>(values.size()));
    const size_t k = std::clamp<size_t>(static_cast<size_t>(rank), 1, values.size()) - 1;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return static_cast<double>(values[k]);
}
inline double Percentile(const FrameTimes& times, double q) {
    return NearestRank(times.kept(), q);
}
double MaxTime(const FrameTimes& times);

}  // namespace tp::host
