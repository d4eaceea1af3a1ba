// Where a pick's picture comes from: the catalogue (the module's picks) or
// the in-process library. The cycle asks it for a pick's draw, which also
// names the picture the next draw will give, for the prefetcher; so neither
// the cycle nor the prefetcher tells the two sources apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "textures/library.h"
#include "textures/slots.h"
#include "tidepool/platform.h"

namespace tp {

struct PictureSource {
    TextureSlots* slots = nullptr;      // the catalogue, and its platform
    PictureLibrary* library = nullptr;  // set: the library's picks instead
};

enum class Drawn : uint8_t {
    Nothing,  // the source is empty: no draw was made
    Bad,      // a draw, of an entry known not to show
    Picture,  // a draw; its path is in the buffer
};

// What one pick's draw gives the loader and the cycle.
struct PictureDraw {
    char path[kLibraryMaxPath] = {};  // the picture drawn
    char next[kLibraryMaxPath] = {};  // the picture the next draw will give; "" when not known
    uint32_t entry = 0;               // names the drawn picture for MarkPictureBad
    bool libraryFormats = false;      // decode with every format the library shows
    int redraws = 0;                  // draws a pick may make past pictures that do not show
    bool keepsOnFailure = false;      // a failed pick keeps the picture on show, not black
    // Where a pick that put the drawn picture on show is counted (the
    // library's count, which its hosts read); null: nowhere.
    uint32_t* shown = nullptr;
};

// A pick's draw into `draw`; then the entries found since join, and the
// picture the next draw will give is named (PeekPicture).
Drawn DrawPick(PictureSource& source, PictureDraw& draw);
// One draw, its path into `path`; *entry names it for MarkPictureBad.
Drawn DrawPicture(PictureSource& source, char* path, size_t size, uint32_t* entry);
// The path the next pick will draw (past entries known not to show), without
// drawing; false when it cannot be known.
bool PeekPicture(const PictureSource& source, char* path, size_t size);
// A drawn entry that did not decode: never drawn again (the catalogue keeps
// its entries, as the module does).
void MarkPictureBad(PictureSource& source, uint32_t entry);
// Decodes with every format the library shows.
bool ShowsLibraryFormats(const PictureSource& source);
// Between picks: entries found since the last look.
void RefreshPictures(PictureSource& source);

// A source that found nothing at the start and has found a picture since
// (a library whose top level holds none, as its walk goes on): its first
// picture need not wait for the first fade. Never the catalogue, whose
// pictures are all found at the start.
bool FoundPicturesSince(PictureSource& source);
// True until a picture has shown, while the source offers its entries not
// tried yet, in its own order, to be tried at once (the library).
bool OffersUntried(const PictureSource& source);
// The next entry not tried yet, without a draw: Nothing once all have been
// tried, Bad for one known not to show.
Drawn NextUntried(PictureSource& source, PictureDraw& draw);
// The platform whose generator the picks draw from.
const Platform& PicturePlatform(const PictureSource& source);

}  // namespace tp
