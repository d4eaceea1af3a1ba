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

// Reading one folder, for the picture library's walk. A reader lists every
// entry but "." and "..", and says what each one is, following symbolic
// links, without opening files.
enum class FolderEntryKind : uint8_t {
    File,    // a regular file, or a link to one
    Folder,  // a folder, or a link to one
    Other,   // FIFO, socket, device, dangling link, or gone: never opened
};
struct FolderEntry {
    const char* name;  // NUL-terminated, owned by the reader, valid until its next read
    FolderEntryKind kind;
};
// Why a folder could not be read.
enum class FolderProblem : uint8_t { Fine, Denied, Missing, NotFolder, Other };
// What an opened folder is: its device and inode (on Windows: the volume's
// serial number and the file index), so that a walk visits it once.
struct FolderInfo {
    uint64_t device = 0, inode = 0;
    FolderProblem problem = FolderProblem::Fine;  // set when the open fails
};
using FolderHandle = intptr_t;
inline constexpr FolderHandle kFolderNone = -1;

// What the clock and generator entries of a platform keep between calls:
// the generator's state, and a virtual platform's readings. A platform's
// context usually points to one.
struct LcgRandom {
    uint32_t state = 1;  // srand(1) is the C runtime's initial state
};
struct PlatformState {
    LcgRandom random;
    uint32_t tickMs = 0;          // a virtual clock's reading
    int64_t calendarSeconds = 0;  // a virtual calendar's reading
};

struct Platform {
    // Handed to each clock and generator entry. Null in a platform given to
    // a session: the session's own PlatformState stands in for it.
    void* context = nullptr;
    uint32_t (*tickMs)(void* context) =
        nullptr;  // millisecond tick, unsigned, wraps after ~49.7 days
    void (*seedRandom)(void* context, uint32_t seed) = nullptr;  // srand
    int (*drawRandom)(void* context) = nullptr;                  // rand: 0..32767
    // The value the next drawRandom() will return, without drawing it; null
    // where the generator cannot be looked at (the C runtime's rand).
    int (*peekRandom)(void* context) = nullptr;
    // The value of the draw `ahead` draws after the next one (0: peekRandom),
    // without drawing; null where the generator cannot be looked at.
    int (*peekRandomAt)(void* context, int ahead) = nullptr;
    int64_t (*calendarSeconds)(void* context) = nullptr;  // _time64(nullptr)
    // Wildcard enumeration of "folder<sep>*.ext": first entry into *out, or kFindNone.
    FindHandle (*findFirst)(const char* pattern, FindEntry* out) = nullptr;
    // 0 while entries remain, -1 at the end
    int (*findNext)(FindHandle handle, FindEntry* out) = nullptr;
    void (*findClose)(FindHandle handle) = nullptr;
    // The folder at `path`, opened for reading, and what it is; kFolderNone,
    // with info->problem set, when it cannot be read. Null where the platform
    // has no reader: the library then holds the top level's module entries.
    FolderHandle (*openFolder)(const char* path, FolderInfo* info) = nullptr;
    // The next entry: 1 with *out filled, 0 at the end, -1 when the listing
    // failed part way.
    int (*readFolder)(FolderHandle folder, FolderEntry* out) = nullptr;
    void (*closeFolder)(FolderHandle folder) = nullptr;
};

// The real platform of this build (one implementation file per platform).
Platform NativePlatform();

// The C runtime generator of the original platform, so that one seed gives
// the same draws in every build: state = state * 214013 + 2531011 (mod 2^32),
// draw = (state >> 16) & 0x7FFF.
void LcgSeed(LcgRandom* lcg, uint32_t seed);
int LcgDraw(LcgRandom* lcg);
int LcgPeek(const LcgRandom* lcg);  // the next LcgDraw's value; the state stays as it is
int LcgPeekAt(const LcgRandom* lcg, int ahead);  // the value `ahead` draws after the next

// That generator, and a virtual clock and calendar, as platform entries on a
// PlatformState context: one implementation for every platform and host.
void StateSeed(void* context, uint32_t seed);
int StateDraw(void* context);
int StatePeek(void* context);
int StatePeekAt(void* context, int ahead);
uint32_t StateTick(void* context);    // the state's tickMs
int64_t StateSeconds(void* context);  // the state's calendarSeconds
// `platform` with the virtual clock, calendar and generator of *state.
Platform VirtualPlatform(Platform platform, PlatformState* state);

}  // namespace tp
