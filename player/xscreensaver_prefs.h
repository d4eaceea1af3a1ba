// The picture folder a user chose for XScreenSaver's image hacks, read from
// ~/.xscreensaver, so that hack mode shows the same pictures without
// --images.
#pragma once

#include <string>

namespace tp::player {

// The imageDirectory of home/.xscreensaver when chooseRandomImages is on and
// it names an existing local folder ("~" expanded against home); empty
// otherwise. A URL is never taken: nothing is fetched.
std::string XScreenSaverImageFolder(const std::string& home);

// The same for the running user ($HOME, else the password entry).
std::string UserXScreenSaverImageFolder();

}  // namespace tp::player
