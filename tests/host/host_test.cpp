// The hosts' shared frame-time record and present judge.
#include <gtest/gtest.h>

#include <vector>

#include "host/frame_times.h"
#include "host/present_judge.h"

namespace tp::host {
namespace {

// Percentile takes the value at rank ceil(q * n) of the sorted times: 0.95 of ten values is rank
// 9.5, rounded up to 10. No values at all gives 0, and the unsorted rows show that the order of
// adding does not matter.
TEST(FrameTimes, NearestRankPercentiles) {
    const struct {
        std::vector<double> values;
        double q, want;
    } cases[] = {
        {{}, 0.5, 0},
        {{7}, 0.5, 7},
        {{7}, 0.99, 7},
        {{4, 1, 3, 2}, 0.5, 2},                       // rank 2 of 4, not the mean of the middle two
        {{4, 1, 3, 2}, 0.75, 3},                      // rank 3
        {{4, 1, 3, 2}, 0.76, 4},                      // a rank of 3.04 rounds up
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.95, 10},  // floor(q(n-1)) would say 9
        {{5, 5, 1}, 0.01, 1},
    };
    for (const auto& c : cases) {
        // Room for 16 exceeds the longest row, so no value is dropped before the percentile is
        // taken.
        FrameTimes times(16);
        for (double v : c.values) times.Add(v);
        EXPECT_EQ(Percentile(times, c.q), c.want) << c.values.size() << " values, q " << c.q;
    }
}

TEST(FrameTimes, KeepsTheFirstOnesWithoutGrowingAndCountsAll) {
    FrameTimes times(4);
    const size_t room = times.kept().capacity();
    for (int i = 0; i < 10; ++i) times.Add(i);
    EXPECT_EQ(times.kept().capacity(), room);
    EXPECT_EQ(times.kept(), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(times.count(), 10u);
    // The largest kept time, 3, not the largest added, 9: times past the room are only counted.
    EXPECT_EQ(MaxTime(times), 3);
}

// One window of 30 intervals after another, at 60 Hz.
TEST(PresentJudge, OnlyAWindowWhoseMedianComesFasterThanTheDisplayEndsTheWait) {
    const std::vector<double> real(30, 16.7);
    const auto then = [](std::vector<double> a, const std::vector<double>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<double> slowFirst(10, 300.0);  // the first picture's decode
    // The first window then holds ten slow and twenty fast intervals, so its median is already
    // 2.0.
    slowFirst.resize(60, 2.0);
    std::vector<double> drops;
    // Ten of each thirty intervals are doubled, which leaves the median at 16.7.
    for (int i = 0; i < 60; ++i) drops.push_back(i % 3 == 0 ? 33.3 : 16.7);
    const struct {
        const char* what;
        std::vector<double> intervalsMs;
        bool waits;
    } cases[] = {
        {"a present that waits", real, true},
        {"a few fast presents while the swap queue fills", then({0.3, 0.4, 0.2, 0.5}, real), true},
        {"nine fast in a row", then(std::vector<double>(9, 1.0), real), true},
        {"a present that never waits", std::vector<double>(30, 0.8), false},
        {"not waiting, then waiting: once lost, it stays lost",
         then(std::vector<double>(30, 0.8), real), false},
        {"slow frames: late, not fast", std::vector<double>(30, 40.0), true},
        {"slow first frames, then free running", slowFirst, false},
        {"a display that drops a frame now and then", drops, true},
        {"a 75 Hz display reported as 60 Hz", std::vector<double>(60, 13.3), true},
    };
    for (const auto& c : cases) {
        // A fresh judge for each case, since a lost wait is never regained. Only the answer after
        // the last interval is compared.
        PresentJudge judge(1000.0 / 60);
        bool waits = true;
        for (double ms : c.intervalsMs) waits = judge.Waits(ms);
        EXPECT_EQ(waits, c.waits) << c.what;
    }
}

}  // namespace
}  // namespace tp::host
