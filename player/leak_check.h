// The sanitizer build's leak check over a session that ran SDL: what the
// libraries under SDL keep until exit is suppressed by library name (with
// the reason beside each), rather than the check being turned off.
#pragma once

namespace tp::player {

// Keeps every library loaded now mapped until exit, so that the leak check
// at the end can name the library an allocation came from even after SDL
// has unloaded it. Does nothing outside the sanitizer build.
void KeepLibrariesForLeakCheck();

}  // namespace tp::player
