// Names as the player shows them: quoted the way ls quotes for a terminal,
// whatever the output is, so that a name is one line that changes nothing on
// the screen and can be pasted back into a shell.
#pragma once

#include <string>
#include <string_view>

namespace tp::player {

// Plain names stay as they are; names with shell-special characters go in
// quotes; control characters, invalid UTF-8, the Unicode line breaks and the
// bidirectional and zero-width characters become $'\n' / $'\377' escapes.
std::string QuoteName(std::string_view name);

}  // namespace tp::player
