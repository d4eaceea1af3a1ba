/*
 * Serves a platform's clock and random callbacks from the fields of one ScriptedPlatform, which
 * travels through each callback as the context pointer. A draw consumes the queued script first
 * and then the LCG; both peeks follow that order but consume nothing.
 */
#include "tests/support/scripted_platform.h"

namespace tp::test {

ScriptedPlatform* ScriptedPlatform::current = nullptr;

namespace {

ScriptedPlatform& Of(void* context) {
    return *static_cast<ScriptedPlatform*>(context);
}

uint32_t Tick(void* context) {
    return Of(context).tick;
}
int64_t Seconds(void* context) {
    return Of(context).seconds;
}

void Seed(void* context, uint32_t seed) {
    ScriptedPlatform& p = Of(context);
    p.seeds.push_back(seed);
    // Queued script values survive a reseed and are still drawn before the new sequence.
    LcgSeed(&p.lcg, seed);
}

int Draw(void* context) {
    ScriptedPlatform& p = Of(context);
    ++p.draws;
    if (!p.script.empty()) {
        const int r = p.script.front();
        p.script.pop_front();
        return r;
    }
    return LcgDraw(&p.lcg);
}

// The scripted value when one is queued, else the formula's next one.
int Peek(void* context) {
    const ScriptedPlatform& p = Of(context);
    return !p.script.empty() ? p.script.front() : LcgPeek(&p.lcg);
}

// The same, `ahead` draws further on.
int PeekAt(void* context, int ahead) {
    const ScriptedPlatform& p = Of(context);
    const auto queued = static_cast<int>(p.script.size());
    if (ahead < queued) return p.script[static_cast<size_t>(ahead)];
    // With two values queued, ahead 2 is the generator's offset 0.
    return LcgPeekAt(&p.lcg, ahead - queued);
}

}  // namespace

ScriptedPlatform::ScriptedPlatform() : platform(NativePlatform()), savedCurrent_(current) {
    platform.context = this;
    platform.tickMs = Tick;
    platform.seedRandom = Seed;
    platform.drawRandom = Draw;
    platform.peekRandom = Peek;
    platform.peekRandomAt = PeekAt;
    platform.calendarSeconds = Seconds;
    current = this;
}

ScriptedPlatform::~ScriptedPlatform() {
    // Restores the instance saved at construction, so nested instances must end in reverse order
    // of creation.
    current = savedCurrent_;
}

}  // namespace tp::test
