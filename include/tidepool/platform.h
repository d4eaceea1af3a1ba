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
    // The value of the draw `ahead` draws after the next one (0: peekRandom),
    // without drawing; null where the generator cannot be looked at.
    int (*peekRandomAt)(int ahead);
    // The folder at `path`, opened for reading, and what it is; kFolderNone,
    // with info->problem set, when it cannot be read. Null where the platform
    // has no reader: the library then holds the top level's module entries.
    FolderHandle (*openFolder)(const char* path, FolderInfo* info);
    // The next entry: 1 with *out filled, 0 at the end, -1 when the listing
    // failed part way.
    int (*readFolder)(FolderHandle folder, FolderEntry* out);
    void (*closeFolder)(FolderHandle folder);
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
int LcgPeekAt(const LcgRandom* lcg, int ahead);  // the value `ahead` draws after the next

}  // namespace tp
