// The picture library of the in-process core: every picture below the
// picture folder, walked recursively, for hosts that link the core. The
// module a host loads keeps its catalogue as it is.
//
// Order: first the module's own catalogue entries (top-level .tga, .bmp and
// .jpg files, in the module's order), so that such a folder gives the
// module's picks; then the top level's other pictures by name (byte order);
// then each subfolder's pictures, depth first, the pictures of a folder
// before its subfolders, both by name. Names starting with a dot are left
// out, so are FIFOs, sockets and devices (never opened). A folder reached
// twice (by device and inode, through links) is walked once.
//
// The top level is listed on the host's thread at the start; subfolders are
// walked there too, or on a thread of the library's own that lives from a
// start to Stop. The walker appends entries into storage that never moves
// and publishes a count; the host's thread takes the entries found so far
// only between picks, and allocates nothing to read them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "textures/slots.h"
#include "tidepool/platform.h"

namespace tp {

// Limits of one walk. Past one, the walk leaves the rest out and says so.
inline constexpr int kLibraryMaxDepth = 64;               // folders below the top
inline constexpr uint32_t kLibraryMaxEntries = 1u << 21;  // 2,097,152 pictures
inline constexpr uint32_t kLibraryMaxFolders = 1u << 20;  // 1,048,576 folders
inline constexpr size_t kLibraryMaxPath = 4096;           // a picture's full path, with the NUL
// Draws a pick makes past entries that do not decode, before it keeps the
// picture on show.
inline constexpr int kLibraryRedraws = 8;

inline constexpr uint32_t kLibraryEntryChunk = 1u << 14;  // entries per block
inline constexpr uint32_t kLibraryFolderChunk = 1u << 12;
inline constexpr uint32_t kLibraryTextBlock = 1u << 20;  // bytes of names per block
inline constexpr uint32_t kLibraryTextBlocks = 1024;     // at most 1 GiB of names

// Entry flags.
inline constexpr uint8_t kEntryBad = 1;     // did not decode: never picked again
inline constexpr uint8_t kEntryModule = 2;  // a host loading the module lists it too

struct LibraryEntry {
    uint32_t folder;  // its folder's index
    uint32_t name;    // where its name is in the text store
    uint8_t flags;    // written by the host's thread once published
};

struct LibraryFolder {
    uint32_t path;   // its path below the top ("" for the top), in the text store
    uint32_t depth;  // 0 for the top
};

// What the walk left out, by reason.
// NotAFile: named as a picture but a FIFO, socket, device or broken link.
enum class WalkSkip : uint8_t { Unreadable, TooDeep, TooMany, PathTooLong, NotAFile, Count };

struct WalkStats {
    uint32_t entries = 0;   // pictures found
    uint32_t folders = 0;   // folders walked, the top included
    uint32_t revisits = 0;  // folders reached again through a link, not walked again
    uint32_t skipped[static_cast<int>(WalkSkip::Count)] = {};
    double walkMs = 0;  // from the start's listing to the walk's end
    bool done = false;  // the walk has ended
};

struct LibraryWalker;  // the walk's own state: pending folders, visited set

struct PictureLibrary {
    // Storage that never moves once written; an entry, its folder and its
    // name are complete before the entry is published.
    LibraryEntry* entries[kLibraryMaxEntries / kLibraryEntryChunk] = {};
    LibraryFolder* folders[kLibraryMaxFolders / kLibraryFolderChunk] = {};
    char* text[kLibraryTextBlocks] = {};
    std::atomic<uint32_t> published{0};  // entries the host's thread may read
    std::atomic<bool> stop{false};       // asks the walker to end
    std::atomic<bool> done{false};       // the walk has ended
    // Who frees the library: its owner, unless the owner let it go while
    // the walker was still inside a long call; then the walker, at its end.
    std::atomic<uint8_t> handover{0};  // kWalkerRunning, kWalkerEnded or kOwnerLetGo

    // The host's thread only.
    uint32_t visible = 0;               // entries the picks draw from
    char prefix[kLibraryMaxPath] = {};  // the folder and one separator
    size_t prefixLength = 0;
    uint32_t entriesAtFirstPick = 0;
    bool firstPickSeen = false;
    uint32_t shown = 0;  // picks that put a picture on show
    // Until a picture has shown: the entries below this one have been tried.
    uint32_t untriedFrom = 0;

    // The session's platform: its folder reader (on the walker) and its
    // generator (picks, on the host's thread).
    Platform platform;

    // The walker's (the host's before it starts and after it is joined).
    LibraryWalker* walker = nullptr;
    uint32_t entryCount = 0, folderCount = 0, textUsed = 0;
    WalkStats stats;
    char note[512] = {};  // the first thing left out, and why
    // The first thing left out for each reason, below the folder.
    char firstSkipped[static_cast<int>(WalkSkip::Count)][512] = {};
};

// A start: replaces the library with the pictures of `folder` (null: none), with the
// module's catalogue in `slots` first. The rest of the walk runs before it
// returns, or on the library's thread when `background` is set. Returns
// false when memory for it cannot be had (the library is then empty).
bool BeginLibrary(PictureLibrary** library, const Platform& platform, const TextureSlots* slots,
                  const char* folder, bool background);
// How long Stop waits for the walker to end.
inline constexpr int kLibraryStopWaitMs = 30;

// Stop: ends the walk and joins the walker, waiting kLibraryStopWaitMs at
// most; one still inside a long call (a hung network folder) goes on.
void EndLibraryWalk(PictureLibrary* library);
// Unload and the next start: EndLibraryWalk, then the storage. A walker
// still inside its long call is not waited for: the library becomes its
// own, and it frees the library when the call returns.
void FreeLibrary(PictureLibrary** library);
// Waits for a background walk to end (tests, record mode).
void WaitForLibraryWalk(PictureLibrary* library);

// Between picks, on the host's thread: the entries found since join.
void RefreshLibrary(PictureLibrary& library);

// The entry the next draws pick from the visible entries, or -1 when there
// are none (then nothing is drawn): one draw up to 32,768 entries, as the
// module's pick; two beyond, so that every entry can be reached.
int64_t DrawLibraryIndex(const PictureLibrary& library);
// The same without drawing, for the draws that start `ahead` draws after
// the next one; *used is how many draws it reads. -1 when the platform cannot
// look ahead.
int64_t PeekLibraryIndex(const PictureLibrary& library, int ahead, int* used);

const LibraryEntry& LibraryEntryAt(const PictureLibrary& library, uint32_t index);
// The same entry, to mark (the host's thread).
LibraryEntry& LibraryEntryAt(PictureLibrary& library, uint32_t index);
const char* LibraryText(const PictureLibrary& library, uint32_t position);
// The entry's full path, into `buffer`; false when it does not fit.
bool FormLibraryPath(const PictureLibrary& library, uint32_t index, char* buffer, size_t size);

// A name the library takes as a picture, by its ending (any letter case).
bool NamedAsPicture(const char* name);

// The stats so far (entries and folders as published).
WalkStats GetWalkStats(const PictureLibrary& library);

}  // namespace tp
