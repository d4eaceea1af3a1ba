// The screensaver's one clock for the times it measures and waits for: the
// performance counter in milliseconds.
#pragma once

#include <windows.h>

namespace tp::saver {

inline double NowMs() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / frequency;
}

}  // namespace tp::saver
