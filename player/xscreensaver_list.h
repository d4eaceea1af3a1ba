// Puts the hack into XScreenSaver's list of programs, or takes it out:
// Debian's XScreenSaver lists only the hacks of its programs: resource and
// reads no drop-in folder, so without this a fresh user never sees it.
#pragma once

#include <cstdio>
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

// The whole edit of home/.xscreensaver: backs the file up to
// .xscreensaver.tidepool-backup beside it, writes the result atomically
// (through a link, to the link's target, which stays a link), and when there
// is no file, starts from defaultsFile. Says what it did on out, or why not
// on err. Returns the exit status: 0 done or nothing to do, 1 failed.
int EditXScreenSaverList(ListEdit edit, const std::string& home, const std::string& defaultsFile,
                         std::FILE* out, std::FILE* err);

// The same for the running user's home ($HOME, else the password entry).
int EditUserXScreenSaverList(ListEdit edit, std::FILE* out, std::FILE* err);

}  // namespace tp::player
