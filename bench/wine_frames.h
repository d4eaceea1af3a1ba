// What the two Windows frame benchmarks (dll_frame.cpp, saver_frame.cpp)
// share, so that they time the same way: the clock, which frames count,
// the wait for a present to end on the device, and the 60 Hz pacing.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "screensaver/clock.h"

namespace tp::bench {

// The screensaver's own clock, so that both time alike.
using saver::NowMs;

// The first picture fades in over the default fade time; frames from then
// on are hold frames until the next pick.
inline constexpr double kHoldFromMs = 6000;

// Waits until the device has done everything issued, the last present
// included (Wine's GPU work runs on this CPU). Without it the next frame's
// texture lock waits instead, and the present would be timed as the frame.
inline void WaitForDevice(IDirect3DQuery9* done) {
    done->Issue(D3DISSUE_END);
    while (done->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
    }
}

// Pumps the messages, then sleeps to the next 60 Hz frame from frameStart.
inline void PaceFrame(double frameStart) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    const double left = 1000.0 / 60 - (NowMs() - frameStart);
    if (left > 1) Sleep(static_cast<DWORD>(left));
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace tp::bench
