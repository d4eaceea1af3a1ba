// The --stats line about the picture library of an in-process session.
#pragma once

#include <string>

#include "tidepool/embed.h"

namespace tp::player {

// Empty when the session shows no library.
std::string DescribeLibrary(const Session::LibraryStats& stats);

}  // namespace tp::player
