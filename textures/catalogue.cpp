// Placeholder until the texture library lands.
#include "textures/catalogue.h"

namespace tp {

bool FormImageFolder(const char*, char (&folder)[kImageFolderSize]) {
    folder[0] = '\0';
    return false;
}
void ScanImageFolder(const char*) {}
const char* PickRandomImage() { return nullptr; }
void ClearCatalogue() {}

}  // namespace tp
