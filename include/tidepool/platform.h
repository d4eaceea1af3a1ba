// The platform seam: everything the module asks of the operating system and
// its C runtime. Each entry is a plain function pointer, so that a host that
// links the core (tidepool/embed.h) can run a session on a platform of its
// own, such as a virtual clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tp {

// One entry of a wildcard enumeration (the name only, as the scan needs).
struct FindEntry {
    char name[260];  // NUL-terminated entry name, without the folder
};

// Handle of an open enumeration; kFindNone means "could not be opened".
using FindHandle = intptr_t;
inline constexpr FindHandle kFindNone = -1;

struct Platform {
    uint32_t (*tickMs)();               // millisecond tick, unsigned, wraps after ~49.7 days
    void (*seedRandom)(uint32_t seed);  // srand
    int (*drawRandom)();                // rand: 0..32767
    // The value the next drawRandom() will return, without drawing it; null
    // where the generator cannot be looked at (the C runtime's rand).
    int (*peekRandom)();
    int64_t (*calendarSeconds)();       // _time64(nullptr)
    // Wildcard enumeration of "folder<sep>*.ext": first entry into *out, or kFindNone.
    FindHandle (*findFirst)(const char* pattern, FindEntry* out);
    int (*findNext)(FindHandle handle, FindEntry* out);  // 0 while entries remain, -1 at the end
    void (*findClose)(FindHandle handle);
};

// The real platform of this build (one implementation file per platform).
Platform NativePlatform();

// The C runtime generator of the original platform, so that one seed gives
// the same draws in every build: state = state * 214013 + 2531011 (mod 2^32),
// draw = (state >> 16) & 0x7FFF.
struct LcgRandom {
    uint32_t state = 1;  // srand(1) is the C runtime's initial state
};
void LcgSeed(LcgRandom* lcg, uint32_t seed);
int LcgDraw(LcgRandom* lcg);
int LcgPeek(const LcgRandom* lcg);  // the next LcgDraw's value; the state stays as it is

}  // namespace tp
