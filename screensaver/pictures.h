// The bundled pictures, kept as resources inside the .scr so the one file
// works wherever it is installed, and written out for the core to read.
#pragma once

#include <string>

namespace tp::saver {

// Writes the bundled pictures (where not already there) below the user's
// local application data and returns the module directory whose
// resources\textures holds them (UTF-8); empty when none could be written.
std::string UnpackBundledPictures();

}  // namespace tp::saver
