// The player's options as one table: the reader, the mode checks, the range
// messages and the usage text all come from its rows, so that an option is
// added, or its range changed, in one place.
#pragma once

#include <cstdint>
#include <span>

#include "player/options.h"

namespace tp::player {

// The modes an option belongs to, as bits.
inline constexpr unsigned kInWindow = 1u << 0;
inline constexpr unsigned kInHack = 1u << 1;
inline constexpr unsigned kInRecord = 1u << 2;
inline constexpr unsigned kInCheck = 1u << 3;
inline constexpr unsigned kInEvery = kInWindow | kInHack | kInRecord | kInCheck;

// How an option's value reads.
enum class ValueKind {
    None,      // a switch
    Text,      // any text but the empty one
    Integer,   // a whole decimal number within the range
    Real,      // a decimal number within the range (no hex, inf or nan)
    WindowId,  // an X window id: hex with 0x, or decimal; not 0
    Size,      // WxH, each side within the range
    Choice,    // one of the row's names
    Ignored,   // any text, unread (standard hack options we have no use for)
};

// The value read for a row, in the form its kind gives.
struct OptionValue {
    const char* text = nullptr;  // as written; null for a switch
    double real = 0.0;           // Real: as stored (see OptionRow::asFloat)
    int64_t integer = 0;         // Integer
    unsigned long windowId = 0;  // WindowId
    int width = 0, height = 0;   // Size
    int choice = 0;              // Choice: the name's place in the row's list
};

// A number's accepted range. Both ends are included unless lowOpen; a whole
// range (any) has no ends to check or show.
struct OptionRange {
    double low = 0.0;
    double high = 0.0;
    bool lowOpen = false;
    bool any = false;
    const char* unit = nullptr;  // "seconds", shown after the range
};

struct OptionRow {
    const char* name;           // without dashes; a second row of the same name that
                                // takes a value is used when a value follows
    const char* arg = nullptr;  // the value's placeholder in the usage ("DIR"), null for none
    unsigned modes = kInEvery;  // the modes that take it
    ValueKind kind = ValueKind::None;
    const char* what = nullptr;     // the value's noun in messages ("frame rate")
    OptionRange range{};            // Integer, Real and Size
    bool asFloat = false;           // Real: stored as a float, whose rounding the range sees
    const char* choices = nullptr;  // Choice: the names, "|" between them
    // Giving the option picks this mode (Window: picks none). Of two given
    // pickers the one of higher rank (kModes in options.cpp) wins; two of
    // one rank do not go together.
    Mode selects = Mode::Window;
    unsigned requiredIn = 0;  // the modes that cannot do without it
    void (*store)(Options*, const OptionValue&) = nullptr;
    // The default to show in the usage (numbers), from a default Options.
    double (*current)(const Options&) = nullptr;
    const char* help = nullptr;  // one line for the usage
};

std::span<const OptionRow> OptionRows();

}  // namespace tp::player
