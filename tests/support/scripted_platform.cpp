#include "tests/support/scripted_platform.h"

namespace tp::test {

ScriptedPlatform* ScriptedPlatform::current = nullptr;

namespace {

uint32_t Tick() {
    return ScriptedPlatform::current->tick;
}
int64_t Seconds() {
    return ScriptedPlatform::current->seconds;
}

void Seed(uint32_t seed) {
    ScriptedPlatform* p = ScriptedPlatform::current;
    p->seeds.push_back(seed);
    LcgSeed(&p->lcg, seed);
}

int Draw() {
    ScriptedPlatform* p = ScriptedPlatform::current;
    ++p->draws;
    if (!p->script.empty()) {
        const int r = p->script.front();
        p->script.pop_front();
        return r;
    }
    return LcgDraw(&p->lcg);
}

// The scripted value when one is queued, else the formula's next one.
int Peek() {
    const ScriptedPlatform* p = ScriptedPlatform::current;
    return !p->script.empty() ? p->script.front() : LcgPeek(&p->lcg);
}

// The same, `ahead` draws further on.
int PeekAt(int ahead) {
    const ScriptedPlatform* p = ScriptedPlatform::current;
    const auto queued = static_cast<int>(p->script.size());
    if (ahead < queued) return p->script[static_cast<size_t>(ahead)];
    return LcgPeekAt(&p->lcg, ahead - queued);
}

}  // namespace

ScriptedPlatform::ScriptedPlatform() : saved_(gPlatform) {
    current = this;
    gPlatform.tickMs = Tick;
    gPlatform.seedRandom = Seed;
    gPlatform.drawRandom = Draw;
    gPlatform.peekRandom = Peek;
    gPlatform.peekRandomAt = PeekAt;
    gPlatform.calendarSeconds = Seconds;
}

ScriptedPlatform::~ScriptedPlatform() {
    gPlatform = saved_;
    current = nullptr;
}

}  // namespace tp::test
