// The list of image files found in the image folder.
#pragma once

#include <cstddef>

namespace tp {

inline constexpr size_t kImageFolderSize = 260;

// Forms imageFolder from addonDirectory; false (and an empty folder) when it does not fit.
bool FormImageFolder(const char* addonDirectory, char (&folder)[kImageFolderSize]);
void ScanImageFolder(const char* folder);
const char* PickRandomImage();  // null when the catalogue is empty
void ClearCatalogue();

}  // namespace tp
