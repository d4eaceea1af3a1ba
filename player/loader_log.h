// The picture loaders' own messages. GdkPixbuf's loaders (HEIF's, say) warn
// through GLib's log, which would print them raw on the user's terminal
// ("** (process:1312): WARNING **: ... No 'meta' box"). The player catches
// them instead: --check gives them as the reason a picture is skipped, and
// the other modes keep them to themselves.
#pragma once

#include <string>

namespace tp::player {

// Routes GLib's log to the player, once per process, before any loader runs.
void CatchLoaderMessages();

// What the loaders said on this thread since the last call (the first
// message, one line of printable text), and forgets it.
std::string TakeLoaderMessage();

}  // namespace tp::player
