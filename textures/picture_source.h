// Where a pick's picture comes from: the catalogue (the module's picks) or
// the in-process library. The cycle and the decode-ahead both ask it the
// same three things, so neither tells the two apart.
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

// One pick's draw, its path into `path`; *entry names it for MarkPictureBad.
Drawn DrawPicture(PictureSource& source, char* path, size_t size, uint32_t* entry);
// The path the next pick will draw (past entries known not to show), without
// drawing; false when it cannot be known.
bool PeekPicture(const PictureSource& source, char* path, size_t size);
// A drawn entry that did not decode: never drawn again (the catalogue keeps
// its entries, as the module does).
void MarkPictureBad(PictureSource& source, uint32_t entry);
// A pick that put a drawn picture on show.
void NotePictureShown(PictureSource& source);
// Draws a pick may make past entries that do not show.
int PictureRedraws(const PictureSource& source);
// Decodes with every format the library shows.
bool ShowsLibraryFormats(const PictureSource& source);
// A failed pick keeps the picture on show rather than black.
bool KeepsPictureOnFailure(const PictureSource& source);
// Between picks: entries found since the last look.
void RefreshPictures(PictureSource& source);
// The platform whose generator the picks draw from.
const Platform& PicturePlatform(const PictureSource& source);

}  // namespace tp
