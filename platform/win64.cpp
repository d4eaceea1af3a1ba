// Windows platform of the desktop screensaver: the kernel's tick, our own
// copy of the original runtime's generator (so the next pick can be known),
// and file functions that take UTF-8 and call the wide API, so any file
// name works. The DLL keeps win32.cpp, the C runtime's own functions.
#include <time.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win64_paths.h"

namespace tp {
namespace {

uint32_t Win64Tick(void*) {
    return static_cast<uint32_t>(GetTickCount());
}
int64_t Win64Seconds(void*) {
    return static_cast<int64_t>(_time64(nullptr));
}

// An open enumeration: the names that passed, in the order the file system
// gave them (NTFS keeps them sorted without regard to case, as the DLL's
// runtime enumeration lists them).
struct Listing {
    std::vector<std::string> names;
    size_t next = 0;
};

FindHandle Win64FindFirst(const char* pattern, FindEntry* out) {
    const std::wstring wide = WidePath(pattern);
    if (wide.empty()) return kFindNone;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return kFindNone;
    Listing* listing = new (std::nothrow) Listing;
    if (listing != nullptr) {
        do {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
            if (SkipFileAttributes(data.dwFileAttributes) != nullptr) continue;
            std::string name = NarrowName(data.cFileName);
            // A name that does not fit an entry cannot be formed into a path
            // the scan can hold either.
            if (name.empty() || name.size() >= sizeof(out->name)) continue;
            listing->names.push_back(std::move(name));
        } while (FindNextFileW(find, &data));
    }
    FindClose(find);
    if (listing == nullptr || listing->names.empty()) {
        delete listing;
        return kFindNone;
    }
    std::memcpy(out->name, listing->names[0].c_str(), listing->names[0].size() + 1);
    listing->next = 1;
    return reinterpret_cast<FindHandle>(listing);
}

int Win64FindNext(FindHandle handle, FindEntry* out) {
    Listing* listing = reinterpret_cast<Listing*>(handle);
    if (listing == nullptr || listing->next >= listing->names.size()) return -1;
    const std::string& name = listing->names[listing->next++];
    std::memcpy(out->name, name.c_str(), name.size() + 1);
    return 0;
}

void Win64FindClose(FindHandle handle) {
    if (handle != kFindNone && handle != 0) delete reinterpret_cast<Listing*>(handle);
}

// ---- the library's folder reader ----

// An open folder: its enumeration, and the current entry's name in UTF-8.
struct OpenFolder {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data;
    bool pending = false;  // data holds an entry not yet handed out
    std::string name;
};

FolderProblem ProblemOf(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
            return FolderProblem::Denied;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return FolderProblem::Missing;
        case ERROR_DIRECTORY:
            return FolderProblem::NotFolder;
        default:
            return FolderProblem::Other;
    }
}

// The folder itself is opened for its identity: through a junction or a
// link, that is the target's, so a walk that meets it twice walks it once.
FolderHandle Win64OpenFolder(const char* path, FolderInfo* info) {
    *info = FolderInfo{};
    const std::wstring wide = WidePath(path);
    if (wide.empty()) {
        info->problem = FolderProblem::Other;
        return kFolderNone;
    }
    HANDLE folder = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        info->problem = ProblemOf(GetLastError());
        return kFolderNone;
    }
    BY_HANDLE_FILE_INFORMATION about;
    const bool described = GetFileInformationByHandle(folder, &about) != FALSE;
    CloseHandle(folder);
    if (!described || (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        info->problem = described ? FolderProblem::NotFolder : FolderProblem::Other;
        return kFolderNone;
    }
    info->device = about.dwVolumeSerialNumber;
    info->inode = (static_cast<uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;

    std::wstring pattern = wide;
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    OpenFolder* open = new (std::nothrow) OpenFolder;
    if (open == nullptr) {
        info->problem = FolderProblem::Other;
        return kFolderNone;
    }
    open->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &open->data,
                                  FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (open->find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
            info->problem = ProblemOf(error);
            delete open;
            return kFolderNone;
        }
    } else {
        open->pending = true;
    }
    return reinterpret_cast<FolderHandle>(open);
}

// Hidden and system entries are left out; so are cloud placeholders, which
// are listed as Other so that they are never opened (opening one would
// download it). Names that are not valid UTF-16 cannot be named again in
// UTF-8, and are left out too.
int Win64ReadFolder(FolderHandle handle, FolderEntry* out) {
    OpenFolder* open = reinterpret_cast<OpenFolder*>(handle);
    if (open == nullptr || open->find == INVALID_HANDLE_VALUE) return 0;
    for (;;) {
        if (!open->pending) {
            if (!FindNextFileW(open->find, &open->data))
                return GetLastError() == ERROR_NO_MORE_FILES ? 0 : -1;
        }
        open->pending = false;
        const WIN32_FIND_DATAW& d = open->data;
        if (std::wcscmp(d.cFileName, L".") == 0 || std::wcscmp(d.cFileName, L"..") == 0) continue;
        const DWORD a = d.dwFileAttributes;
        if ((a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) continue;
        open->name = NarrowName(d.cFileName);
        if (open->name.empty()) continue;
        out->name = open->name.c_str();
        if ((a & kCloudOnlyAttributes) != 0) {
            out->kind = FolderEntryKind::Other;
        } else if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            out->kind = FolderEntryKind::Folder;  // a junction or a link to one too
        } else if ((a & FILE_ATTRIBUTE_DEVICE) != 0) {
            out->kind = FolderEntryKind::Other;
        } else {
            out->kind = FolderEntryKind::File;
        }
        return 1;
    }
}

void Win64CloseFolder(FolderHandle handle) {
    OpenFolder* open = reinterpret_cast<OpenFolder*>(handle);
    if (handle == kFolderNone || open == nullptr) return;
    if (open->find != INVALID_HANDLE_VALUE) FindClose(open->find);
    delete open;
}

// The runtime's generator on the context's PlatformState (a session's own,
// unless its host gives one).
constexpr Platform kWin64Platform = {.tickMs = Win64Tick,
                                     .seedRandom = StateSeed,
                                     .drawRandom = StateDraw,
                                     .peekRandom = StatePeek,
                                     .peekRandomAt = StatePeekAt,
                                     .calendarSeconds = Win64Seconds,
                                     .findFirst = Win64FindFirst,
                                     .findNext = Win64FindNext,
                                     .findClose = Win64FindClose,
                                     .openFolder = Win64OpenFolder,
                                     .readFolder = Win64ReadFolder,
                                     .closeFolder = Win64CloseFolder};

// 100-ns units since 1601 as seconds and nanoseconds.
void SplitFileTime(int64_t ticks, int64_t* sec, int64_t* nsec) {
    *sec = ticks / 10'000'000;
    *nsec = (ticks % 10'000'000) * 100;
}

// A change this close after an open may carry the times seen at the open.
constexpr int64_t kTimestampSlackNs = 100'000'000;

bool Describe(HANDLE file, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandle(file, &info) ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof(basic))) {
        return false;
    }
    identity->device = info.dwVolumeSerialNumber;
    identity->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity->size =
        static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    SplitFileTime(basic.LastWriteTime.QuadPart, &identity->modifiedSec, &identity->modifiedNsec);
    SplitFileTime(basic.ChangeTime.QuadPart, &identity->changedSec, &identity->changedNsec);
    return true;
}

}  // namespace

Platform NativePlatform() {
    return kWin64Platform;
}

void NoteOpenTime(FileIdentity* identity) {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    SplitFileTime(ticks, &identity->openedSec, &identity->openedNsec);
}

bool DescribeOpenHandle(void* file, FileIdentity* identity) {
    identity->valid = Describe(static_cast<HANDLE>(file), identity);
    return identity->valid;
}

bool StillSameFile(const char* path, const FileIdentity& then) {
    if (!then.valid || path == nullptr) return false;
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return false;
    // No access asked: this reads attributes only, and opens no placeholder.
    HANDLE file =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FileIdentity now;
    const bool described = Describe(file, &now);
    CloseHandle(file);
    const auto ns = [](int64_t sec, int64_t nsec) { return sec * 1'000'000'000 + nsec; };
    const int64_t opened = ns(then.openedSec, then.openedNsec);
    return described && now.device == then.device && now.inode == then.inode &&
           now.size == then.size && now.modifiedSec == then.modifiedSec &&
           now.modifiedNsec == then.modifiedNsec && now.changedSec == then.changedSec &&
           now.changedNsec == then.changedNsec &&
           ns(then.changedSec, then.changedNsec) + kTimestampSlackNs < opened &&
           ns(then.modifiedSec, then.modifiedNsec) + kTimestampSlackNs < opened;
}

}  // namespace tp
