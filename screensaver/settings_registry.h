// The settings under HKEY_CURRENT_USER\Software\Tidepool.
#pragma once

#include <string>

#include "screensaver/settings.h"

namespace tp::saver {

// Every value read as settings.h says; a missing key gives the defaults.
SaverSettings LoadSettings();
// Writes every value; false when the key cannot be written.
bool SaveSettings(const SaverSettings& settings);
// The user's Pictures folder (UTF-8), empty when Windows names none.
std::string PicturesFolder();

}  // namespace tp::saver
