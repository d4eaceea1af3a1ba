// The library walk: a bounded, iterative walk of the picture folder that
// reads folders and never the pictures themselves.
#include "textures/library.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "platform/thread.h"

namespace tp {

// ---- what the walker keeps for itself ----

// One folder's listing, sorted by name before use.
struct ListedName {
    uint32_t offset;  // into the listing's bytes
    FolderEntryKind kind;
};

struct LibraryWalker {
    // Folders still to walk, the next one last.
    uint32_t* pending = nullptr;
    size_t pendingCount = 0, pendingCapacity = 0;
    // Folders seen, by device and inode: open addressing, never full.
    uint64_t* seen = nullptr;  // pairs; (0, 0) is empty, so inode 0 is stored as ~0
    size_t seenCapacity = 0, seenCount = 0;
    // The listing of the folder being read.
    char* bytes = nullptr;
    size_t bytesUsed = 0, bytesCapacity = 0;
    ListedName* names = nullptr;
    size_t nameCount = 0, nameCapacity = 0;
    char path[kLibraryMaxPath] = {};  // the folder being read
    std::chrono::steady_clock::time_point began;
    Thread thread;
    bool threadStarted = false;
    // The walk's end, for a Stop that waits for it a while.
    Mutex endMutex;
    Condition ended;
};

namespace {

bool Grow(void** buffer, size_t* capacity, size_t needed, size_t unit) {
    if (needed <= *capacity) return true;
    size_t grown = *capacity == 0 ? 64 : *capacity;
    while (grown < needed) grown *= 2;
    void* block = std::realloc(*buffer, grown * unit);
    if (block == nullptr) return false;
    *buffer = block;
    *capacity = grown;
    return true;
}

void FreeWalker(LibraryWalker* walker) {
    if (walker == nullptr) return;
    std::free(walker->pending);
    std::free(walker->seen);
    std::free(walker->bytes);
    std::free(walker->names);
    walker->~LibraryWalker();
    std::free(walker);
}

uint64_t Mix(uint64_t a, uint64_t b) {
    uint64_t x = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    x ^= x >> 31;
    return x * 0xBF58476D1CE4E5B9ull;
}

// The first slot to try in a table of `capacity` (a power of two) slots.
size_t SlotOf(uint64_t device, uint64_t inode, size_t capacity) {
    return static_cast<size_t>(Mix(device, inode) & (capacity - 1));  // below capacity
}

// True when (device, inode) is new, and remembers it.
bool FirstVisit(LibraryWalker& w, uint64_t device, uint64_t inode) {
    if (inode == 0) inode = ~uint64_t{0};
    if ((w.seenCount + 1) * 2 > w.seenCapacity) {
        const size_t capacity = w.seenCapacity == 0 ? 256 : w.seenCapacity * 2;
        auto* table = static_cast<uint64_t*>(std::calloc(capacity * 2, sizeof(uint64_t)));
        if (table == nullptr) return false;  // out of memory: walk no further there
        for (size_t i = 0; i < w.seenCapacity; ++i) {
            if (w.seen[2 * i + 1] == 0) continue;
            size_t slot = SlotOf(w.seen[2 * i], w.seen[2 * i + 1], capacity);
            while (table[2 * slot + 1] != 0) slot = (slot + 1) & (capacity - 1);
            table[2 * slot] = w.seen[2 * i];
            table[2 * slot + 1] = w.seen[2 * i + 1];
        }
        std::free(w.seen);
        w.seen = table;
        w.seenCapacity = capacity;
    }
    size_t slot = SlotOf(device, inode, w.seenCapacity);
    while (w.seen[2 * slot + 1] != 0) {
        if (w.seen[2 * slot] == device && w.seen[2 * slot + 1] == inode) return false;
        slot = (slot + 1) & (w.seenCapacity - 1);
    }
    w.seen[2 * slot] = device;
    w.seen[2 * slot + 1] = inode;
    ++w.seenCount;
    return true;
}

// ---- the library's storage ----

// Copies `length` bytes and a NUL into the text store; false when full.
bool StoreText(PictureLibrary& lib, const char* text, size_t length, uint32_t* position) {
    const size_t size = length + 1;
    if (size > kLibraryTextBlock) return false;
    uint32_t block = lib.textUsed / kLibraryTextBlock;
    uint32_t offset = lib.textUsed % kLibraryTextBlock;
    if (lib.text[block] != nullptr && offset + size > kLibraryTextBlock) {
        ++block;
        offset = 0;
    }
    if (block >= kLibraryTextBlocks) return false;
    if (lib.text[block] == nullptr) {
        lib.text[block] = static_cast<char*>(std::malloc(kLibraryTextBlock));
        if (lib.text[block] == nullptr) return false;
        offset = 0;
    }
    std::memcpy(lib.text[block] + offset, text, length);
    lib.text[block][offset + length] = '\0';
    *position = block * kLibraryTextBlock + offset;
    lib.textUsed = *position + static_cast<uint32_t>(size);
    return true;
}

// Keeps the end of `folder` + `name` (name may be null) in `out`: a long
// path's end names the folder.
void KeepEnd(char* out, size_t size, const char* folder, const char* name) {
    const size_t a = std::strlen(folder), b = name != nullptr ? std::strlen(name) : 0;
    const size_t keep = size - 4;  // room for "..." and the NUL
    size_t skip = a + b > keep ? a + b - keep : 0;
    size_t at = 0;
    if (skip > 0) {
        std::memcpy(out, "...", 3);
        at = 3;
    }
    const size_t fromFolder = skip < a ? a - skip : 0;
    std::memcpy(out + at, folder + (skip < a ? skip : a), fromFolder);
    at += fromFolder;
    skip = skip > a ? skip - a : 0;
    if (b > 0) {
        std::memcpy(out + at, name + skip, b - skip);
        at += b - skip;
    }
    out[at] = '\0';
}

// Counts what the walk left out, and keeps the first of each reason (the
// path below the folder: `folder`, then `name` when there is one).
void NoteSkip(PictureLibrary& lib, WalkSkip reason, const char* folder,
              const char* name = nullptr) {
    const int kind = static_cast<int>(reason);
    ++lib.stats.skipped[kind];
    char* first = lib.firstSkipped[kind];
    if (first[0] != '\0') return;
    KeepEnd(first, sizeof(lib.firstSkipped[kind]), folder, name);
    if (first[0] == '\0') std::memcpy(first, ".", 2);  // the folder itself
    if (lib.note[0] != '\0') return;
    static const char* const kWhy[] = {"cannot be read", "is too deep", "is past the limit",
                                       "has too long a path", "is not a regular file"};
    KeepEnd(lib.note, sizeof(lib.note) - 32, first, nullptr);  // room kept for the reason
    const size_t length = std::strlen(lib.note);
    std::snprintf(lib.note + length, sizeof(lib.note) - length, " %s", kWhy[kind]);
}

const LibraryFolder& FolderAt(const PictureLibrary& lib, uint32_t index) {
    return lib.folders[index / kLibraryFolderChunk][index % kLibraryFolderChunk];
}

LibraryFolder& FolderAt(PictureLibrary& lib, uint32_t index) {
    return lib.folders[index / kLibraryFolderChunk][index % kLibraryFolderChunk];
}

// Appends an entry (unpublished); false when the library is full.
bool AddEntry(PictureLibrary& lib, uint32_t folder, const char* name, size_t length,
              uint8_t flags) {
    const char* below =
        lib.folders[0] != nullptr ? LibraryText(lib, FolderAt(lib, folder).path) : "";
    if (lib.entryCount >= kLibraryMaxEntries) {
        NoteSkip(lib, WalkSkip::TooMany, below, name);
        return false;
    }
    const uint32_t chunk = lib.entryCount / kLibraryEntryChunk;
    if (lib.entries[chunk] == nullptr) {
        lib.entries[chunk] =
            static_cast<LibraryEntry*>(std::malloc(sizeof(LibraryEntry) * kLibraryEntryChunk));
        if (lib.entries[chunk] == nullptr) return false;
    }
    uint32_t position = 0;
    if (!StoreText(lib, name, length, &position)) {
        NoteSkip(lib, WalkSkip::TooMany, below, name);
        return false;
    }
    lib.entries[chunk][lib.entryCount % kLibraryEntryChunk] = LibraryEntry{folder, position, flags};
    ++lib.entryCount;
    return true;
}

// Appends a folder record; UINT32_MAX when there is no room.
uint32_t AddFolder(PictureLibrary& lib, const char* path, size_t length, uint32_t depth) {
    if (lib.folderCount >= kLibraryMaxFolders) return UINT32_MAX;
    const uint32_t chunk = lib.folderCount / kLibraryFolderChunk;
    if (lib.folders[chunk] == nullptr) {
        lib.folders[chunk] =
            static_cast<LibraryFolder*>(std::malloc(sizeof(LibraryFolder) * kLibraryFolderChunk));
        if (lib.folders[chunk] == nullptr) return UINT32_MAX;
    }
    uint32_t position = 0;
    if (!StoreText(lib, path, length, &position)) return UINT32_MAX;
    FolderAt(lib, lib.folderCount) = LibraryFolder{position, depth};
    return lib.folderCount++;
}

void Publish(PictureLibrary& lib) {
    lib.published.store(lib.entryCount, std::memory_order_release);
}

// ---- reading one folder ----

bool IsDotName(const char* name) {
    return name[0] == '.';
}

bool EndsWith(const char* name, size_t length, const char* ending) {
    const size_t n = std::strlen(ending);
    if (length < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = name[length - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i]) return false;
    }
    return true;
}

// The module's own three patterns.
bool ModulePattern(const char* name, size_t length) {
    return EndsWith(name, length, ".tga") || EndsWith(name, length, ".bmp") ||
           EndsWith(name, length, ".jpg");
}

// Reads the folder at w.path whole into the walker's listing, sorted by
// name; false (with the problem) when it cannot be opened.
bool ListFolder(const Platform& platform, LibraryWalker& w, FolderInfo* info,
                const std::atomic<bool>& stop) {
    w.bytesUsed = 0;
    w.nameCount = 0;
    if (platform.openFolder == nullptr) return false;  // no reader: only the top level's part
    const FolderHandle handle = platform.openFolder(w.path, info);
    if (handle == kFolderNone) return false;
    FolderEntry entry{};
    bool ok = true;
    while (ok && !stop.load(std::memory_order_relaxed)) {
        const int got = platform.readFolder(handle, &entry);
        if (got <= 0) break;  // the end, or a failure part way: keep what came
        const size_t length = std::strlen(entry.name);
        ok = Grow(reinterpret_cast<void**>(&w.bytes), &w.bytesCapacity, w.bytesUsed + length + 1,
                  1) &&
             Grow(reinterpret_cast<void**>(&w.names), &w.nameCapacity, w.nameCount + 1,
                  sizeof(ListedName));
        if (!ok) break;
        std::memcpy(w.bytes + w.bytesUsed, entry.name, length + 1);
        w.names[w.nameCount++] = ListedName{static_cast<uint32_t>(w.bytesUsed), entry.kind};
        w.bytesUsed += length + 1;
    }
    platform.closeFolder(handle);
    // Sorted by bytes, so that a folder lists alike on every machine. A
    // walk asked to stop leaves it unsorted: nobody will read it.
    if (stop.load(std::memory_order_relaxed)) return true;
    const char* base = w.bytes;
    std::sort(w.names, w.names + w.nameCount, [base](const ListedName& a, const ListedName& b) {
        return std::strcmp(base + a.offset, base + b.offset) < 0;
    });
    return true;
}

const ListedName* FindListed(const LibraryWalker& w, const char* name) {
    size_t lo = 0, hi = w.nameCount;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int order = std::strcmp(w.bytes + w.names[mid].offset, name);
        if (order == 0) return &w.names[mid];
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return nullptr;
}

// Forms the full path of folder `index` in w.path; false when too long.
bool FormFolderPath(const PictureLibrary& lib, LibraryWalker& w, uint32_t index) {
    const char* below = LibraryText(lib, FolderAt(lib, index).path);
    const int written = std::snprintf(w.path, sizeof(w.path), "%s%s", lib.prefix, below);
    return written >= 0 && static_cast<size_t>(written) < sizeof(w.path);
}

// Takes the listing of folder `index`: its pictures (but those of the
// module's part at the top), then its subfolders onto the pending stack,
// the first by name to be walked next.
void TakeListing(PictureLibrary& lib, LibraryWalker& w, uint32_t index, bool top) {
    const LibraryFolder folder = FolderAt(lib, index);
    const char* below = LibraryText(lib, folder.path);
    const size_t belowLength = std::strlen(below);
    // Bytes left for a name below this folder, the NUL kept.
    const size_t room = kLibraryMaxPath - lib.prefixLength - belowLength - 1;
    for (size_t i = 0; i < w.nameCount; ++i) {
        const char* name = w.bytes + w.names[i].offset;
        const size_t length = std::strlen(name);
        if (IsDotName(name) || !NamedAsPicture(name)) continue;
        // Never opened, but said, so that --check answers for a photo.jpg
        // that is a FIFO.
        if (w.names[i].kind == FolderEntryKind::Other) {
            NoteSkip(lib, WalkSkip::NotAFile, below, name);
            continue;
        }
        if (w.names[i].kind != FolderEntryKind::File || (top && ModulePattern(name, length)))
            continue;
        if (length > room) {
            NoteSkip(lib, WalkSkip::PathTooLong, below, name);
            continue;
        }
        if (!AddEntry(lib, index, name, length, 0)) return;
    }
    const size_t firstPending = w.pendingCount;
    for (size_t i = 0; i < w.nameCount; ++i) {
        const char* name = w.bytes + w.names[i].offset;
        if (IsDotName(name) || w.names[i].kind != FolderEntryKind::Folder) continue;
        const size_t length = std::strlen(name);
        if (folder.depth + 1 > static_cast<uint32_t>(kLibraryMaxDepth)) {
            NoteSkip(lib, WalkSkip::TooDeep, below, name);
            continue;
        }
        // Room for the folder's name, a separator and a name of one byte.
        if (length + 2 > room) {
            NoteSkip(lib, WalkSkip::PathTooLong, below, name);
            continue;
        }
        char sub[kLibraryMaxPath];
        std::snprintf(sub, sizeof(sub), "%s%s%c", below, name, kPathSeparator);
        const uint32_t added = AddFolder(lib, sub, belowLength + length + 1, folder.depth + 1);
        if (added == UINT32_MAX) {
            NoteSkip(lib, WalkSkip::TooMany, below, name);
            break;
        }
        if (!Grow(reinterpret_cast<void**>(&w.pending), &w.pendingCapacity, w.pendingCount + 1,
                  sizeof(uint32_t)))
            break;
        w.pending[w.pendingCount++] = added;
    }
    // Reversed, so that the first by name is taken first.
    for (size_t a = firstPending, b = w.pendingCount; a + 1 < b; ++a, --b)
        std::swap(w.pending[a], w.pending[b - 1]);
}

// The module's catalogue from the top level's own listing, as the POSIX
// scan forms it: for each of its patterns the matching names (any letter
// case, under 260 bytes) in byte order, the three one after the other, the
// whole list taken from its end.
void TakeModulePart(PictureLibrary& lib, LibraryWalker& w) {
    static const char* const kPatterns[] = {".tga", ".bmp", ".jpg"};
    // A name matches one pattern at most.
    auto* order = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * (w.nameCount + 1)));
    if (order == nullptr) return;
    size_t count = 0;
    for (const char* pattern : kPatterns) {
        for (size_t i = 0; i < w.nameCount; ++i) {
            const char* name = w.bytes + w.names[i].offset;
            const size_t length = std::strlen(name);
            if (length < 260 && EndsWith(name, length, pattern))
                order[count++] = static_cast<uint32_t>(i);
        }
    }
    for (size_t k = count; k-- > 0;) {
        const ListedName& listed = w.names[order[k]];
        const char* name = w.bytes + listed.offset;
        if (IsDotName(name) || listed.kind != FolderEntryKind::File) continue;
        if (!AddEntry(lib, 0, name, std::strlen(name), kEntryModule)) break;
    }
    std::free(order);
}

void FinishWalk(PictureLibrary& lib) {
    LibraryWalker& w = *lib.walker;
    Publish(lib);
    lib.stats.entries = lib.entryCount;
    lib.stats.walkMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w.began)
            .count();
    lib.stats.done = true;
    // The walk's own buffers go at once; the storage stays.
    std::free(w.bytes);
    std::free(w.names);
    std::free(w.pending);
    std::free(w.seen);
    w.bytes = nullptr;
    w.names = nullptr;
    w.pending = nullptr;
    w.seen = nullptr;
    w.bytesCapacity = w.nameCapacity = w.pendingCapacity = w.seenCapacity = 0;
    w.bytesUsed = w.nameCount = w.pendingCount = w.seenCount = 0;
    MutexLock lock(&w.endMutex);
    lib.done.store(true, std::memory_order_release);
    BroadcastCondition(&w.ended);
}

// Walks every pending folder, publishing after each.
void WalkPending(PictureLibrary& lib) {
    LibraryWalker& w = *lib.walker;
    while (w.pendingCount > 0 && !lib.stop.load(std::memory_order_relaxed)) {
        const uint32_t index = w.pending[--w.pendingCount];
        if (!FormFolderPath(lib, w, index)) {
            NoteSkip(lib, WalkSkip::PathTooLong, LibraryText(lib, FolderAt(lib, index).path));
            continue;
        }
        FolderInfo info{};
        if (!ListFolder(lib.platform, w, &info, lib.stop)) {
            // Gone since it was listed is no news; anything else is.
            if (info.problem != FolderProblem::Missing) {
                NoteSkip(lib, WalkSkip::Unreadable, LibraryText(lib, FolderAt(lib, index).path));
            }
            continue;
        }
        if (!FirstVisit(w, info.device, info.inode)) {
            ++lib.stats.revisits;
            continue;
        }
        ++lib.stats.folders;
        TakeListing(lib, w, index, false);
        Publish(lib);
    }
    FinishWalk(lib);
}

enum : uint8_t { kWalkerRunning, kWalkerEnded, kOwnerLetGo };

void FreeWhole(PictureLibrary* lib) {
    FreeWalker(lib->walker);
    for (auto& chunk : lib->entries) std::free(chunk), chunk = nullptr;
    for (auto& chunk : lib->folders) std::free(chunk), chunk = nullptr;
    for (auto& block : lib->text) std::free(block), block = nullptr;
    lib->~PictureLibrary();
    std::free(lib);
}

void WalkerMain(void* arg) {
    auto* lib = static_cast<PictureLibrary*>(arg);
    WalkPending(*lib);
    // Let go by its owner while inside a long call: the library is ours.
    if (lib->handover.exchange(kWalkerEnded, std::memory_order_acq_rel) == kOwnerLetGo)
        FreeWhole(lib);
}

}  // namespace

bool NamedAsPicture(const char* name) {
    static const char* const kEndings[] = {".jpg",  ".jpeg", ".jpe",  ".png",  ".gif",
                                           ".tif",  ".tiff", ".webp", ".heic", ".heif",
                                           ".avif", ".bmp",  ".tga"};
    const size_t length = std::strlen(name);
    for (const char* ending : kEndings) {
        if (EndsWith(name, length, ending)) return true;
    }
    return false;
}

const LibraryEntry& LibraryEntryAt(const PictureLibrary& lib, uint32_t index) {
    return lib.entries[index / kLibraryEntryChunk][index % kLibraryEntryChunk];
}

LibraryEntry& LibraryEntryAt(PictureLibrary& lib, uint32_t index) {
    return lib.entries[index / kLibraryEntryChunk][index % kLibraryEntryChunk];
}

const char* LibraryText(const PictureLibrary& lib, uint32_t position) {
    return lib.text[position / kLibraryTextBlock] + position % kLibraryTextBlock;
}

bool FormLibraryPath(const PictureLibrary& lib, uint32_t index, char* buffer, size_t size) {
    const LibraryEntry& entry = LibraryEntryAt(lib, index);
    const int written = std::snprintf(buffer, size, "%s%s%s", lib.prefix,
                                      LibraryText(lib, FolderAt(lib, entry.folder).path),
                                      LibraryText(lib, entry.name));
    return written >= 0 && static_cast<size_t>(written) < size;
}

// Asks the walk to end and joins its thread, waiting kLibraryStopWaitMs at
// most: a walker inside a call that takes longer (a folder of a million
// names being sorted, a hung network folder) is left to finish.
void EndLibraryWalk(PictureLibrary* library) {
    if (library == nullptr || library->walker == nullptr) return;
    library->stop.store(true);
    LibraryWalker& w = *library->walker;
    if (w.threadStarted) {
        const int64_t until = MonotonicNs() + int64_t{kLibraryStopWaitMs} * 1'000'000;
        {
            MutexLock lock(&w.endMutex);
            while (!library->done.load(std::memory_order_acquire) &&
                   WaitConditionUntil(&w.ended, &w.endMutex, until)) {
            }
        }
        if (!library->done.load(std::memory_order_acquire)) return;
        JoinThread(&w.thread);
        w.threadStarted = false;
    }
    if (!library->done.load()) FinishWalk(*library);
}

void WaitForLibraryWalk(PictureLibrary* library) {
    if (library != nullptr && library->walker != nullptr && library->walker->threadStarted) {
        JoinThread(&library->walker->thread);
        library->walker->threadStarted = false;
    }
}

void FreeLibrary(PictureLibrary** library) {
    PictureLibrary* lib = *library;
    if (lib == nullptr) return;
    *library = nullptr;
    EndLibraryWalk(lib);
    if (lib->walker != nullptr && lib->walker->threadStarted) {
        // The walker may free the library as soon as it is let go, so the
        // thread's handle is copied first.
        Thread thread = lib->walker->thread;
        if (lib->handover.exchange(kOwnerLetGo, std::memory_order_acq_rel) != kWalkerEnded) {
            KeepCodeLoaded();  // its code must outlive an unload of the module
            DetachThread(&thread);
            return;
        }
        JoinThread(&thread);  // it ended just now
    }
    FreeWhole(lib);
}

bool BeginLibrary(PictureLibrary** library, const Platform& platform, const TextureSlots* slots,
                  const char* folder, bool background) {
    FreeLibrary(library);
    void* block = std::malloc(sizeof(PictureLibrary));
    void* walkerBlock = std::malloc(sizeof(LibraryWalker));
    if (block == nullptr || walkerBlock == nullptr) {
        std::free(block);
        std::free(walkerBlock);
        return false;
    }
    PictureLibrary& lib = *new (block) PictureLibrary;
    *library = &lib;
    lib.platform = platform;
    lib.walker = new (walkerBlock) LibraryWalker;
    LibraryWalker& w = *lib.walker;
    w.began = std::chrono::steady_clock::now();

    // No folder (its path did not fit): an empty library.
    if (folder == nullptr) {
        FinishWalk(lib);
        return true;
    }
    // The module's prefix: the folder and one separator unless it has one.
    const size_t folderLength = std::strlen(folder);
    const bool trailing = folderLength > 0 && folder[folderLength - 1] == kPathSeparator;
    const int written = std::snprintf(lib.prefix, sizeof(lib.prefix), "%s%s", folder,
                                      trailing ? "" : (kPathSeparator == '/' ? "/" : "\\"));
    const bool fits = written >= 0 && static_cast<size_t>(written) + 256 < sizeof(lib.prefix);
    lib.prefixLength = fits ? static_cast<size_t>(written) : 0;
    if (!fits || AddFolder(lib, "", 0, 0) == UINT32_MAX) {
        FinishWalk(lib);
        return fits;
    }

    // The top level, read once, on this thread.
    const bool reader = lib.platform.openFolder != nullptr;
    bool listed = false;
    if (reader) {
        std::snprintf(w.path, sizeof(w.path), "%s", lib.prefix);
        FolderInfo info{};
        listed = ListFolder(lib.platform, w, &info, lib.stop);
        if (listed) {
            FirstVisit(w, info.device, info.inode);
            ++lib.stats.folders;
        }
    }
    // The module's part: its catalogue, but for dot names and entries that
    // are not files.
    if (slots == nullptr && listed) TakeModulePart(lib, w);
    for (const ImagePathNode* node = slots != nullptr ? slots->head : nullptr; node != nullptr;
         node = node->next) {
        const size_t length = std::strlen(node->path);
        if (length < lib.prefixLength ||
            std::strncmp(node->path, lib.prefix, lib.prefixLength) != 0)
            continue;
        const char* name = node->path + lib.prefixLength;
        if (IsDotName(name)) continue;
        const ListedName* listedName = listed ? FindListed(w, name) : nullptr;
        if (listedName != nullptr && listedName->kind != FolderEntryKind::File) continue;
        if (reader && listedName == nullptr) continue;  // gone since the module's scan
        if (!AddEntry(lib, 0, name, length - lib.prefixLength, kEntryModule)) break;
    }
    if (listed) TakeListing(lib, w, 0, true);
    Publish(lib);
    lib.visible = lib.entryCount;

    if (background && w.pendingCount > 0) {
        w.threadStarted = StartThread(&w.thread, WalkerMain, &lib);
        if (w.threadStarted) return true;
    }
    WalkPending(lib);
    lib.visible = lib.entryCount;
    return true;
}

void RefreshLibrary(PictureLibrary& library) {
    library.visible = library.published.load(std::memory_order_acquire);
}

namespace {

// The entry for draws r1 (and r2, past 32,768 entries).
int64_t IndexForDraws(uint32_t count, int r1, int r2) {
    const uint32_t r = count <= 32768
                           ? static_cast<uint32_t>(r1)
                           : static_cast<uint32_t>(r1) * 32768u + static_cast<uint32_t>(r2);
    return static_cast<int64_t>(r % count);
}

}  // namespace

int64_t DrawLibraryIndex(const PictureLibrary& library) {
    const uint32_t count = library.visible;
    if (count == 0) return -1;
    const Platform& p = library.platform;
    const int r1 = p.drawRandom(p.context);
    const int r2 = count > 32768 ? p.drawRandom(p.context) : 0;
    return IndexForDraws(count, r1, r2);
}

int64_t PeekLibraryIndex(const PictureLibrary& library, int ahead, int* used) {
    const uint32_t count = library.visible;
    *used = count > 32768 ? 2 : 1;
    if (count == 0) {
        *used = 0;
        return -1;
    }
    int r1 = 0, r2 = 0;
    const Platform& p = library.platform;
    if (p.peekRandomAt != nullptr) {
        r1 = p.peekRandomAt(p.context, ahead);
        if (*used == 2) r2 = p.peekRandomAt(p.context, ahead + 1);
    } else if (ahead == 0 && *used == 1 && p.peekRandom != nullptr) {
        r1 = p.peekRandom(p.context);
    } else {
        return -1;
    }
    return IndexForDraws(count, r1, r2);
}

WalkStats GetWalkStats(const PictureLibrary& library) {
    if (library.done.load(std::memory_order_acquire)) return library.stats;
    WalkStats partial;
    partial.entries = library.published.load(std::memory_order_acquire);
    return partial;
}

}  // namespace tp
