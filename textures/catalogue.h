// The list of image files found in the image folder.
#pragma once

#include <cstddef>

#include "textures/slots.h"

namespace tp {

inline constexpr size_t kImageFolderSize = 260;

// Forms imageFolder from moduleDirectory; false (and an empty folder) when it does not fit.
bool FormImageFolder(const char* moduleDirectory, char (&folder)[kImageFolderSize]);
// Replaces the catalogue in `slots` with the images found in `folder`.
void ScanImageFolder(TextureSlots& slots, const char* folder);
// The entry a draw of the random generator picks: entry draw % count,
// counted from the head; null when the catalogue is empty. The pick and the
// decode-ahead's guess at the next pick both go through it, so the guess is
// right exactly when the draw it peeked is the one the pick takes.
const char* CatalogueEntryForDraw(const TextureSlots& slots, int draw);
// The pick: one draw, made only when the catalogue has entries. Null when
// it is empty.
const char* PickRandomImage(const TextureSlots& slots);
void ClearCatalogue(TextureSlots& slots);

}  // namespace tp
