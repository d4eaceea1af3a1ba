// Puts the hack into XScreenSaver's list of programs, or takes it out:
// Debian's XScreenSaver lists only the hacks of its programs: resource and
// reads no drop-in folder, so without this a fresh user never sees it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace tp::player {

// Where Debian's XScreenSaver keeps its default settings (a link to the GL
// or the plain list, whichever is installed).
inline constexpr const char* kXScreenSaverDefaults = "/etc/X11/app-defaults/XScreenSaver";

enum class ListEdit { Add, Remove };
enum class ListEditResult { Changed, Unchanged, Failed };

// The text-level edit of a settings file's text (an XScreenSaver
// resource file). Adding to a text with no programs: resource takes the
// list of defaults (the app-defaults file's text) first, so that no other
// hack disappears. Everything outside the hack's own entry stays byte for
// byte. Failed, with a message in *error, when adding needs the defaults
// and they hold no list.
ListEditResult EditProgramsText(ListEdit edit, const std::string& text, const std::string& defaults,
                                std::string* out, std::string* error);

// Whether the programs: resource of text lists this hack (enabled or not).
bool ListsTidepool(const std::string& text);

// The whole edit of home/.xscreensaver: writes the result atomically
// (through a link, to the link's target, which stays a link), and when there
// is no file, starts from defaultsFile. The first edit keeps the file as it
// was in .xscreensaver.tidepool-backup beside it; later ones leave that be.
// A file that changed between reading and writing (XScreenSaver saving its
// settings) is read and edited again, and left alone when it keeps
// changing. Refused, and left as it is: a file the user could not write,
// one another user owns (the rename would make it the user's), one with
// several names (hard links, which the rename would part), or one larger
// than 1 MiB. Says what it did on out, or why not on err. Returns the exit
// status: 0 done or nothing to do, 1 failed. beforeRename runs just before
// the check for a change (tests).
int EditXScreenSaverList(ListEdit edit, const std::string& home, const std::string& defaultsFile,
                         std::FILE* out, std::FILE* err,
                         const std::function<void()>& beforeRename = {});

// The same for the running user's home ($HOME, else the password entry).
int EditUserXScreenSaverList(ListEdit edit, std::FILE* out, std::FILE* err);

}  // namespace tp::player
