#include "player/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace tp::player {
namespace {

// The forms ls gives the same names on a terminal.
TEST(QuoteName, AsLsShowsItOnATerminal) {
    struct Case {
        std::string name, shown;
    };
    const Case cases[] = {
        {"plain.jpg", "plain.jpg"},
        {"/tmp/a-b_c/x,y:z%+@]", "/tmp/a-b_c/x,y:z%+@]"},
        {"x#", "x#"},
        {"a~", "a~"},
        {"a{b", "a{b"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},  // valid UTF-8 stays
        {"a\xE2\x80\x8A"
         "b",
         "a\xE2\x80\x8A"
         "b"},                             // hair space: printable, if odd
        {"\xE2\x81\xB0", "\xE2\x81\xB0"},  // superscript zero, past the format characters
        {"", "''"},
        {"a b", "'a b'"},
        {"#x", "'#x'"},
        {"~a", "'~a'"},
        {"{", "'{'"},
        {"x?", "'x?'"},
        {"a=b", "'a=b'"},
        {"a\\b", "'a\\b'"},
        {"a!b", "'a!b'"},
        {"it's", "\"it's\""},
        {"'", "\"'\""},
        {"it's $x", "'it'\\''s $x'"},
        {"a\nb", "'a'$'\\n''b'"},  // no forged second line
        {"a\n", "'a'$'\\n'"},
        {"\x1B[2J", "''$'\\033''[2J'"},  // no terminal control
        {"a\tb\x01", "'a'$'\\t''b'$'\\001'"},
        {"a\rb", "'a'$'\\r''b'"},
        {"a\x7F"
         "b",
         "'a'$'\\177''b'"},
        {"\xFF", "''$'\\377'"},  // invalid UTF-8
        {"a\xC0\xAF"
         "b",
         "'a'$'\\300\\257''b'"},  // overlong
        {"a\xED\xA0\x80"
         "b",
         "'a'$'\\355\\240\\200''b'"},  // surrogate
        {"a\xF4\x90\x80\x80"
         "b",
         "'a'$'\\364\\220\\200\\200''b'"},  // beyond U+10FFFF
        {"\xC2\x9B"
         "2J",
         "''$'\\302\\233''2J'"},  // C1 control sequence introducer
        {"a\xE2\x80\xA8"
         "b",
         "'a'$'\\342\\200\\250''b'"},  // line separator
        {"caf\xC3", "'caf'$'\\303'"},  // cut short
        // Bidirectional controls and zero-width characters, which could
        // reorder a verdict or hide part of a name.
        {"a\xE2\x80\xAE"
         "b",
         "'a'$'\\342\\200\\256''b'"},  // right-to-left override
        {"a\xE2\x80\xAA"
         "b",
         "'a'$'\\342\\200\\252''b'"},  // left-to-right embedding
        {"\xE2\x81\xA6x\xE2\x81\xA9", "''$'\\342\\201\\246''x'$'\\342\\201\\251'"},  // isolates
        {"a\xE2\x80\x8B"
         "b",
         "'a'$'\\342\\200\\213''b'"},  // zero-width space
        {"a\xE2\x80\x8D"
         "b",
         "'a'$'\\342\\200\\215''b'"},  // zero-width joiner
        {"a\xE2\x81\xA0"
         "b",
         "'a'$'\\342\\201\\240''b'"},  // word joiner
        {"a\xE2\x80\x8F"
         "b",
         "'a'$'\\342\\200\\217''b'"},  // right-to-left mark
        {"\xEF\xBB\xBF"
         "a",
         "''$'\\357\\273\\277''a'"},  // byte-order mark
        {"a\xD8\x9C"
         "b",
         "'a'$'\\330\\234''b'"},  // Arabic letter mark
    };
    for (const Case& c : cases) EXPECT_EQ(QuoteName(c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace tp::player
