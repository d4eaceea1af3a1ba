// Windows platform: the kernel's millisecond tick and the C runtime's own
// generator, calendar time and wildcard enumeration, unchanged.
#include <io.h>
#include <time.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace tp {
namespace {

// Wraps to 0 after about 49.7 days, so intervals need unsigned subtraction.
uint32_t Win32Tick(void*) {
    return static_cast<uint32_t>(GetTickCount());
}
// The C runtime keeps this state per thread: a seed affects only draws made on the same thread.
void Win32Seed(void*, uint32_t seed) {
    std::srand(seed);
}
int Win32Draw(void*) {
    return std::rand();
}
int64_t Win32Seconds(void*) {
    return static_cast<int64_t>(_time64(nullptr));
}

// The copies below take the whole name array, terminator included, so the two sizes must agree.
static_assert(sizeof(_finddata64i32_t::name) == sizeof(FindEntry::name));

// No match and a failed search both give kFindNone, with nothing left open. Attributes are not
// looked at, so a folder whose name fits the pattern is returned like a file.
FindHandle Win32FindFirst(const char* pattern, FindEntry* out) {
    _finddata64i32_t data;
    const intptr_t handle = _findfirst64i32(pattern, &data);
    if (handle == -1) return kFindNone;
    std::memcpy(out->name, data.name, sizeof(out->name));
    return static_cast<FindHandle>(handle);
}

int Win32FindNext(FindHandle handle, FindEntry* out) {
    _finddata64i32_t data;
    // The end of the list and an error look the same to the caller.
    if (_findnext64i32(static_cast<intptr_t>(handle), &data) != 0) return -1;
    std::memcpy(out->name, data.name, sizeof(out->name));
    return 0;
}

void Win32FindClose(FindHandle handle) {
    // Accepts the result of a search that found nothing, so callers may close without checking.
    if (handle != kFindNone) _findclose(static_cast<intptr_t>(handle));
}

// No folder reader yet: the library holds the top level's module entries.
constexpr Platform kWin32Platform = {.tickMs = Win32Tick,
                                     .seedRandom = Win32Seed,
                                     .drawRandom = Win32Draw,
                                     .calendarSeconds = Win32Seconds,
                                     .findFirst = Win32FindFirst,
                                     .findNext = Win32FindNext,
                                     .findClose = Win32FindClose};

}  // namespace

Platform NativePlatform() {
    // Returned by value: a caller can replace single functions in its copy.
    return kWin32Platform;
}

}  // namespace tp
