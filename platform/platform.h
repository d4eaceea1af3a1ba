// The platform in force, and what the module's own code needs beside the
// public seam.
#pragma once

#include "tidepool/platform.h"

namespace tp {

// Which file a descriptor or a path names, and the version of it: enough to
// tell whether the file at a path is still the one that was read. POSIX, and
// the 64-bit Windows build (volume serial and file index for device and inode).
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
#if defined(_WIN64)
// The same from an open file HANDLE (the screensaver's build).
bool DescribeOpenHandle(void* file, FileIdentity* identity);
#endif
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
