// POSIX platform: monotonic tick, our own copy of the original runtime's
// generator, time(), and a sorted, case-insensitive directory listing.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace tp {
namespace {

uint32_t PosixTick(void*) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

int64_t PosixSeconds(void*) {
    return static_cast<int64_t>(time(nullptr));
}

// An open enumeration: the matching names, sorted by their bytes so that a
// folder lists alike on every machine.
struct Listing {
    char** names;
    size_t count;
    size_t next;
};

void FreeListing(Listing* listing) {
    for (size_t i = 0; i < listing->count; ++i) std::free(listing->names[i]);
    std::free(listing->names);
    std::free(listing);
}

int CompareNames(const void* a, const void* b) {
    return std::strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

// True when name ends in ext (".jpg"), ignoring case; "*" also matches an empty stem.
bool MatchesExtension(const char* name, const char* ext) {
    const size_t n = std::strlen(name), e = std::strlen(ext);
    return n >= e && strcasecmp(name + n - e, ext) == 0;
}

// Understands exactly the patterns the scan forms: "<folder>/*<ext>".
FindHandle PosixFindFirst(const char* pattern, FindEntry* out) {
    const char* star = std::strrchr(pattern, '*');
    if (star == nullptr || std::strchr(star, '/') != nullptr) return kFindNone;
    const char* ext = star + 1;
    const size_t folderLength = static_cast<size_t>(star - pattern);
    char* folder = static_cast<char*>(std::malloc(folderLength + 2));
    if (folder == nullptr) return kFindNone;
    std::memcpy(folder, pattern, folderLength);
    folder[folderLength] = '\0';
    if (folderLength == 0) std::strcpy(folder, ".");

    DIR* dir = opendir(folder);
    std::free(folder);
    if (dir == nullptr) return kFindNone;

    Listing* listing = static_cast<Listing*>(std::calloc(1, sizeof(Listing)));
    size_t capacity = 0;
    bool failed = listing == nullptr;
    while (!failed) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        if (!MatchesExtension(entry->d_name, ext)) continue;
        if (std::strlen(entry->d_name) >= sizeof(out->name)) continue;
        if (listing->count == capacity) {
            capacity = capacity == 0 ? 16 : capacity * 2;
            void* grown = std::realloc(listing->names, capacity * sizeof(char*));
            if (grown == nullptr) {
                failed = true;
                break;
            }
            listing->names = static_cast<char**>(grown);
        }
        char* copy = strdup(entry->d_name);
        if (copy == nullptr) {
            failed = true;
            break;
        }
        listing->names[listing->count++] = copy;
    }
    closedir(dir);
    if (listing != nullptr && (failed || listing->count == 0)) {
        FreeListing(listing);
        listing = nullptr;
    }
    if (listing == nullptr) return kFindNone;

    std::qsort(listing->names, listing->count, sizeof(char*), CompareNames);
    std::strcpy(out->name, listing->names[0]);
    listing->next = 1;
    return reinterpret_cast<FindHandle>(listing);
}

int PosixFindNext(FindHandle handle, FindEntry* out) {
    Listing* listing = reinterpret_cast<Listing*>(handle);
    if (listing == nullptr || listing->next >= listing->count) return -1;
    std::strcpy(out->name, listing->names[listing->next++]);
    return 0;
}

void PosixFindClose(FindHandle handle) {
    if (handle != kFindNone && handle != 0) FreeListing(reinterpret_cast<Listing*>(handle));
}

// ---- reading one folder, for the library's walk ----

FolderProblem ProblemOf(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return FolderProblem::Denied;
        case ENOENT:
            return FolderProblem::Missing;
        case ENOTDIR:
            return FolderProblem::NotFolder;
        default:
            return FolderProblem::Other;
    }
}

// Non-blocking, so that a folder path which has turned into a FIFO cannot
// hang the open; O_DIRECTORY refuses anything but a folder.
FolderHandle PosixOpenFolder(const char* path, FolderInfo* info) {
    *info = FolderInfo{};
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        info->problem = ProblemOf(errno);
        if (fd >= 0) close(fd);
        return kFolderNone;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        info->problem = ProblemOf(errno);
        close(fd);
        return kFolderNone;
    }
    info->device = static_cast<uint64_t>(st.st_dev);
    info->inode = static_cast<uint64_t>(st.st_ino);
    return reinterpret_cast<FolderHandle>(dir);
}

// The entry's type from the listing when it gives one (no system call, as
// find does); a link, or a file system that gives none, costs one stat.
int PosixReadFolder(FolderHandle handle, FolderEntry* out) {
    DIR* dir = reinterpret_cast<DIR*>(handle);
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) return errno == 0 ? 0 : -1;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        out->name = name;
        switch (entry->d_type) {
            case DT_REG:
                out->kind = FolderEntryKind::File;
                return 1;
            case DT_DIR:
                out->kind = FolderEntryKind::Folder;
                return 1;
            case DT_LNK:
            case DT_UNKNOWN: {
                struct stat st {};
                if (fstatat(dirfd(dir), name, &st, 0) != 0) {
                    out->kind = FolderEntryKind::Other;
                } else {
                    out->kind = S_ISREG(st.st_mode)   ? FolderEntryKind::File
                                : S_ISDIR(st.st_mode) ? FolderEntryKind::Folder
                                                      : FolderEntryKind::Other;
                }
                return 1;
            }
            default:
                out->kind = FolderEntryKind::Other;
                return 1;
        }
    }
}

void PosixCloseFolder(FolderHandle handle) {
    if (handle != kFolderNone && handle != 0) closedir(reinterpret_cast<DIR*>(handle));
}

// File times come from a clock that may lag the fine one by a tick or more;
// a change this close after an open could carry the times seen at the open.
constexpr int64_t kTimestampSlackNs = 100'000'000;

void Describe(const struct stat& info, FileIdentity* identity) {
    identity->device = info.st_dev;
    identity->inode = info.st_ino;
    identity->size = info.st_size;
    identity->modifiedSec = info.st_mtim.tv_sec;
    identity->modifiedNsec = info.st_mtim.tv_nsec;
    identity->changedSec = info.st_ctim.tv_sec;
    identity->changedNsec = info.st_ctim.tv_nsec;
}

// The runtime's generator on the context's PlatformState (a session's own,
// unless its host gives one).
constexpr Platform kPosixPlatform = {.tickMs = PosixTick,
                                     .seedRandom = StateSeed,
                                     .drawRandom = StateDraw,
                                     .peekRandom = StatePeek,
                                     .peekRandomAt = StatePeekAt,
                                     .calendarSeconds = PosixSeconds,
                                     .findFirst = PosixFindFirst,
                                     .findNext = PosixFindNext,
                                     .findClose = PosixFindClose,
                                     .openFolder = PosixOpenFolder,
                                     .readFolder = PosixReadFolder,
                                     .closeFolder = PosixCloseFolder};

}  // namespace

void NoteOpenTime(FileIdentity* identity) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    identity->openedSec = now.tv_sec;
    identity->openedNsec = now.tv_nsec;
}

bool DescribeOpenFile(int fd, FileIdentity* identity) {
    struct stat info {};
    identity->valid = fstat(fd, &info) == 0;
    if (identity->valid) Describe(info, identity);
    return identity->valid;
}

bool StillSameFile(const char* path, const FileIdentity& then) {
    struct stat info {};
    if (!then.valid || path == nullptr || stat(path, &info) != 0) return false;
    FileIdentity now;
    Describe(info, &now);
    const auto ns = [](int64_t sec, int64_t nsec) { return sec * 1'000'000'000 + nsec; };
    const int64_t opened = ns(then.openedSec, then.openedNsec);
    return now.device == then.device && now.inode == then.inode && now.size == then.size &&
           now.modifiedSec == then.modifiedSec && now.modifiedNsec == then.modifiedNsec &&
           now.changedSec == then.changedSec && now.changedNsec == then.changedNsec &&
           ns(then.changedSec, then.changedNsec) + kTimestampSlackNs < opened &&
           ns(then.modifiedSec, then.modifiedNsec) + kTimestampSlackNs < opened;
}

Platform NativePlatform() {
    return kPosixPlatform;
}

}  // namespace tp
