// What the picture library of an in-process session tells: the --stats
// line, and whether it has nothing to show.
#pragma once

#include <string>

#include "tidepool/embed.h"

namespace tp::player {

// Empty when the session shows no library.
std::string DescribeLibrary(const Session::LibraryStats& stats);

// What the walk left out, every reason named with its first (escaped):
// "0 folders, 2 pictures: 1 not a regular file ('a/p.jpg'), 1 with too long
// a path ('...x.jpg')". Empty when nothing was.
std::string DescribeLeftOut(const Session::LibraryStats& stats);

}  // namespace tp::player
