// The picture folder a user chose for XScreenSaver's image hacks, read from
// ~/.xscreensaver, so that hack mode shows the same pictures without
// --images.
#pragma once

#include <cstdio>
#include <string>

namespace tp::player {

// The imageDirectory of home/.xscreensaver when chooseRandomImages is on and
// it names an existing local folder ("~" expanded against home); empty
// otherwise. A URL is never taken: nothing is fetched. The file is read in
// XScreenSaver's own syntax, and only when it is a regular file (or a link
// to one) of at most 1 MiB; any other is ignored with a *warning.
std::string XScreenSaverImageFolder(const std::string& home, std::string* warning = nullptr);

// The same for the running user ($HOME, else the password entry); a warning
// goes to err.
std::string UserXScreenSaverImageFolder(std::FILE* err);

}  // namespace tp::player
