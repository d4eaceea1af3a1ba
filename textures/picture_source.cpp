// The two picture sources behind one set of questions.
#include "textures/picture_source.h"

#include <cstring>

#include "textures/catalogue.h"

namespace tp {
namespace {

// A length equal to the size is refused because the NUL needs a byte: a buffer of 4096 takes at
// most 4095 characters. On false the buffer is untouched.
bool CopyPath(const char* from, char* path, size_t size) {
    const size_t length = std::strlen(from);
    if (length >= size) return false;
    std::memcpy(path, from, length + 1);
    return true;
}

// A library entry as a draw gives it: Bad when it is known not to show or
// its path does not fit (then it is marked), else its path.
Drawn LibraryPicture(PictureLibrary& lib, uint32_t entry, char* path, size_t size) {
    const PictureLibrary& view = lib;
    if ((LibraryEntryAt(view, entry).flags & kEntryBad) != 0) return Drawn::Bad;
    if (FormLibraryPath(view, entry, path, size)) return Drawn::Picture;
    // The mark makes later draws of this entry return Bad at once, and lets PeekPicture step over
    // it.
    LibraryEntryAt(lib, entry).flags |= kEntryBad;
    return Drawn::Bad;
}

}  // namespace

// Makes one draw and never redraws by itself: on Bad the caller decides whether to draw again, up
// to the pick's redraws.
Drawn DrawPicture(PictureSource& source, char* path, size_t size, uint32_t* entry) {
    *entry = 0;
    if (source.library == nullptr) {
        const char* picked = PickRandomImage(*source.slots);
        if (picked == nullptr) return Drawn::Nothing;
        return CopyPath(picked, path, size) ? Drawn::Picture : Drawn::Bad;
    }
    PictureLibrary& lib = *source.library;
    // Set on the first library draw even when nothing is visible yet, so entriesAtFirstPick can be
    // 0.
    if (!lib.firstPickSeen) {
        lib.firstPickSeen = true;
        lib.entriesAtFirstPick = lib.visible;
    }
    const int64_t index = DrawLibraryIndex(lib);
    if (index < 0) return Drawn::Nothing;
    *entry = static_cast<uint32_t>(index);
    return LibraryPicture(lib, *entry, path, size);
}

bool PeekPicture(const PictureSource& source, char* path, size_t size) {
    if (source.library == nullptr) {
        const TextureSlots& slots = *source.slots;
        const Platform& p = *slots.platform;
        if (p.peekRandom == nullptr || slots.head == nullptr || slots.count <= 0) return false;
        const char* next = CatalogueEntryForDraw(slots, p.peekRandom(p.context));
        return next != nullptr && CopyPath(next, path, size);
    }
    const PictureLibrary& lib = *source.library;
    // Counts the draws already looked past, since one index may read one or two. With over 32,768
    // entries, a bad first entry moves it from 0 to 2, and the next look starts at the third draw.
    int drawsAhead = 0;
    // Runs nine times, for the first draw and its eight redraws, so it follows the same run of
    // draws as a pick that meets bad entries.
    for (int attempt = 0; attempt <= kLibraryRedraws; ++attempt) {
        int used = 0;
        const int64_t index = PeekLibraryIndex(lib, drawsAhead, &used);
        if (index < 0) return false;
        drawsAhead += used;
        if ((LibraryEntryAt(lib, static_cast<uint32_t>(index)).flags & kEntryBad) != 0) continue;
        return FormLibraryPath(lib, static_cast<uint32_t>(index), path, size);
    }
    return false;
}

void MarkPictureBad(PictureSource& source, uint32_t entry) {
    if (source.library != nullptr) LibraryEntryAt(*source.library, entry).flags |= kEntryBad;
}

bool ShowsLibraryFormats(const PictureSource& source) {
    return source.library != nullptr;
}

void RefreshPictures(PictureSource& source) {
    if (source.library != nullptr) RefreshLibrary(*source.library);
}

// The order matters: the draw uses the entries visible before the refresh, and the peek must come
// last, because new entries change which picture a given random number selects.
Drawn DrawPick(PictureSource& source, PictureDraw& draw) {
    const bool library = source.library != nullptr;
    draw.libraryFormats = library;
    draw.redraws = library ? kLibraryRedraws : 0;
    draw.keepsOnFailure = library;
    draw.shown = library ? &source.library->shown : nullptr;
    const Drawn drawn = DrawPicture(source, draw.path, sizeof(draw.path), &draw.entry);
    // Entries found since join now, so that the look ahead sees what the
    // next draw will draw from.
    RefreshPictures(source);
    // Emptied on failure, as the buffer may still hold the name from an earlier pick.
    if (!PeekPicture(source, draw.next, sizeof(draw.next))) draw.next[0] = '\0';
    return drawn;
}

bool FoundPicturesSince(PictureSource& source) {
    if (source.library == nullptr) return false;
    // Reading what the walk found is a look at a counter.
    PictureLibrary& lib = *source.library;
    // Refreshes only while nothing is visible; after that the entries wait for the refresh in
    // DrawPick or RefreshPictures.
    if (lib.visible == 0) RefreshLibrary(lib);
    return lib.visible > 0;
}

bool OffersUntried(const PictureSource& source) {
    return source.library != nullptr && source.library->shown == 0;
}

// Walks the entries in index order without using the generator, so the random sequence stays where
// it was. Leaves next, redraws and keepsOnFailure in the draw as they were.
Drawn NextUntried(PictureSource& source, PictureDraw& draw) {
    if (source.library == nullptr) return Drawn::Nothing;
    PictureLibrary& lib = *source.library;
    draw.libraryFormats = true;
    draw.shown = &lib.shown;
    if (lib.untriedFrom >= lib.visible) return Drawn::Nothing;
    // Advances even when the entry turns out Bad, so each is offered once. With 3 visible it gives
    // 0, 1, 2, then Nothing; if a refresh raises visible to 5, it goes on with 3.
    draw.entry = lib.untriedFrom++;
    return LibraryPicture(lib, draw.entry, draw.path, sizeof(draw.path));
}

// For a library the reference points into the library itself, so it must not outlive it.
const Platform& PicturePlatform(const PictureSource& source) {
    return source.library != nullptr ? source.library->platform : *source.slots->platform;
}

}  // namespace tp
