// The list of image files found in the image folder.
#pragma once

#include <cstddef>

#include "textures/slots.h"

namespace tp {

inline constexpr size_t kImageFolderSize = 260;

// Forms imageFolder from addonDirectory; false (and an empty folder) when it does not fit.
bool FormImageFolder(const char* addonDirectory, char (&folder)[kImageFolderSize]);
// Replaces the catalogue in `slots` with the images found in `folder`.
void ScanImageFolder(TextureSlots& slots, const char* folder);
const char* PickRandomImage(const TextureSlots& slots);  // null when the catalogue is empty
void ClearCatalogue(TextureSlots& slots);

}  // namespace tp
