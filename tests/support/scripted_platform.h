// A scripted platform for tests: a settable tick and calendar time, a
// generator that either replays a script or runs the original runtime's
// formula, and the real listing unless a test replaces it. `platform` is
// bound to this instance: hand it to a core, a library or a clock.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tp::test {

struct ScriptedPlatform {
    ScriptedPlatform();
    ~ScriptedPlatform();
    ScriptedPlatform(const ScriptedPlatform&) = delete;
    ScriptedPlatform& operator=(const ScriptedPlatform&) = delete;

    uint32_t tick = 0;            // what tickMs() reads
    int64_t seconds = 0;          // what calendarSeconds() reads
    std::deque<int> script;       // draws replayed first, in order
    LcgRandom lcg;                // then the runtime's formula
    std::vector<uint32_t> seeds;  // every seedRandom() argument
    int draws = 0;                // how many values were drawn

    Platform platform;  // these readings and draws, the real folders

    static ScriptedPlatform* current;  // the latest instance

  private:
    ScriptedPlatform* savedCurrent_;
};

}  // namespace tp::test
