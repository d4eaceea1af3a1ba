/*
 * Runs a small linear congruential generator, directly or through callbacks that take their
 * PlatformState from an untyped context pointer, so draws through one context share one sequence.
 */
#include "platform/platform.h"

#include <atomic>

#include "platform/thread.h"

namespace tp {

void LcgSeed(LcgRandom* lcg, uint32_t seed) {
    lcg->state = seed;
}

int LcgDraw(LcgRandom* lcg) {
    // Unsigned arithmetic wraps modulo 2^32; bits 16 to 30 give 0 to 32767. State 1 becomes
    // 2745024 and yields 41.
    lcg->state = lcg->state * 214013u + 2531011u;
    return static_cast<int>((lcg->state >> 16) & 0x7FFFu);
}

int LcgPeek(const LcgRandom* lcg) {
    LcgRandom copy = *lcg;
    return LcgDraw(&copy);
}

int LcgPeekAt(const LcgRandom* lcg, int ahead) {
    // Stepping a copy leaves the caller's sequence untouched; ahead 0 gives the same value as
    // LcgPeek.
    LcgRandom copy = *lcg;
    for (int i = 0; i < ahead; ++i) LcgDraw(&copy);
    return LcgDraw(&copy);
}

uint64_t CurrentThreadId() {
    static std::atomic<uint64_t> next{1};
    // Runs once per thread, at its first call; ids start at 1.
    thread_local const uint64_t id = next.fetch_add(1);
    return id;
}

namespace {

PlatformState& StateOf(void* context) {
    return *static_cast<PlatformState*>(context);
}

}  // namespace

void StateSeed(void* context, uint32_t seed) {
    LcgSeed(&StateOf(context).random, seed);
}

int StateDraw(void* context) {
    return LcgDraw(&StateOf(context).random);
}

int StatePeek(void* context) {
    return LcgPeek(&StateOf(context).random);
}

int StatePeekAt(void* context, int ahead) {
    return LcgPeekAt(&StateOf(context).random, ahead);
}

uint32_t StateTick(void* context) {
    return StateOf(context).tickMs;
}

int64_t StateSeconds(void* context) {
    return StateOf(context).calendarSeconds;
}

Platform VirtualPlatform(Platform platform, PlatformState* state) {
    // Only the pointer is kept, so *state must outlive the returned Platform's use.
    platform.context = state;
    platform.tickMs = StateTick;
    platform.seedRandom = StateSeed;
    platform.drawRandom = StateDraw;
    platform.peekRandom = StatePeek;
    platform.peekRandomAt = StatePeekAt;
    platform.calendarSeconds = StateSeconds;
    return platform;
}

}  // namespace tp
