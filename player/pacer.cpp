/*
 * Keeps one absolute deadline in nanoseconds that Wait advances and sleeps until, so time spent
 * drawing counts towards the interval.
 */
#include "player/pacer.h"

#include <time.h>

#include <cmath>

namespace tp::player {
namespace {

constexpr int64_t kNsPerSecond = 1000000000;

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace

// Rounded to whole nanoseconds: 16.667 ms gives 16667000.
Pacer::Pacer(double intervalMs) : intervalNs_(std::llround(intervalMs * 1e6)), nextNs_(NowNs()) {}

void Pacer::Wait() {
    nextNs_ += intervalNs_;
    const int64_t now = NowNs();
    if (nextNs_ <= now) {
        nextNs_ = now;
        return;
    }
    // tv_nsec must stay below one second, so 2500000000 ns splits into 2 s and 500000000 ns.
    const timespec due{static_cast<time_t>(nextNs_ / kNsPerSecond),
                       static_cast<long>(nextNs_ % kNsPerSecond)};
    // Not resumed after EINTR: the signal is what a prompt exit needs.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
}

void Pacer::Restart() {
    nextNs_ = NowNs();
}

}  // namespace tp::player
