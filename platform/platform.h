// The platform seam: everything the module asks of the operating system and
// its C runtime. Each entry is a plain function pointer, so tests and the
// player's record mode can swap in a scripted platform.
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
    int64_t (*calendarSeconds)();  // _time64(nullptr)
    // Wildcard enumeration of "folder<sep>*.ext": first entry into *out, or kFindNone.
    FindHandle (*findFirst)(const char* pattern, FindEntry* out);
    int (*findNext)(FindHandle handle, FindEntry* out);  // 0 while entries remain, -1 at the end
    void (*findClose)(FindHandle handle);
};

// The platform in force. Starts as the real one of this build.
extern Platform gPlatform;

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

// Which file a descriptor or a path names, and the version of it: enough to
// tell whether the file at a path is still the one that was read. POSIX only.
struct FileIdentity {
    bool valid = false;  // the file was opened and described
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
    int64_t modifiedSec = 0, modifiedNsec = 0;
    int64_t changedSec = 0, changedNsec = 0;
    int64_t openedSec = 0, openedNsec = 0;  // wall clock just before the open
};
// The wall clock, taken just before opening `path`.
void NoteOpenTime(FileIdentity* identity);
// Fills *identity from fstat(fd); false (and not valid) when fstat fails.
bool DescribeOpenFile(int fd, FileIdentity* identity);
// True when `path` names the same file, unchanged, as `identity` was taken
// from. File times are coarse, so a file whose last change is too close to
// the open to be told apart from a later one never counts as unchanged.
bool StillSameFile(const char* path, const FileIdentity& identity);

// Path separator of the platform's file functions.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

}  // namespace tp
