// --check FOLDER for the picture library: every picture the player would
// show from the folder, in the order it keeps them, each with its format
// and shown size or why it is skipped, marking those a host loading the
// module would show too.
#pragma once

#include <cstdio>
#include <string>

#include "tidepool/embed.h"

namespace tp::player {

// How each picture is judged: CheckPicture, but for tests.
using PictureChecker = PictureCheck (*)(const char* path);

// Writes the report to out, and progress to err while err is a terminal.
// Returns 0 when at least one picture was found and every one is shown, 1
// when some are skipped, none were found, or a folder was left out; 130
// when Ctrl-C (or another quit signal) stopped it, after saying how far it
// got. A stop waits for no decode in flight: those finish on state of
// their own, or end with the process.
int RunLibraryCheck(const std::string& folder, std::FILE* out, std::FILE* err,
                    PictureChecker check = CheckPicture);

// Whether the library of folder has a picture to show: the pictures found
// first are tried, as the first picks would try them, until one decodes.
bool LibraryShowsAPicture(const std::string& folder);

}  // namespace tp::player
