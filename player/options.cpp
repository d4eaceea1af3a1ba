// Long options with one or two dashes, as XScreenSaver's programs: lines
// write them ("-root", "-window-id 0x1a00004", "-delay 20000 -fps"). Our own
// small reader rather than getopt_long_only, which takes any unique prefix
// ("-window" would become --window-id) and cannot give "-fps" a value only
// when one follows.
#include "player/options.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "player/option_table.h"
#include "player/quote.h"

namespace tp::player {
namespace {

// Largest view side we accept: beyond it a frame buffer is no longer small.
constexpr double kMaxSide = 16384;
// Frame rates outside this range make no sense for a recording, and the far
// ends overflow the tick arithmetic.
constexpr double kMinFps = 0.01;
constexpr double kMaxFps = 1000.0;
// Longest picture or fade time we take (tidepool/tunables.h).
constexpr double kMaxSeconds = kLongestTuneSeconds;
// Fits a long even where that has 32 bits, so the cast in the --frames row keeps the value.
constexpr double kMaxFrames = 100000000;
// Ten seconds between frames is as slow as a frame delay goes.
constexpr double kMaxDelayUs = 10000000;

// The modes that run the saver and so can use its tunables. --flat adds kInCheck by hand, because
// it changes what a check lists too.
constexpr unsigned kTuned = kInWindow | kInHack | kInRecord;

// What PickMode, CheckModes and the usage know about a mode; InfoOf finds the row.
struct ModeInfo {
    Mode mode;
    unsigned bit;  // 0: an action that takes no other option
    const char* name;
    int rank;  // of two modes picked, the higher wins; one rank: no pair
    const char* does;
};

// The row order is that of the usage and of mode names in messages, and the first row is what
// InfoOf falls back on. By rank, --record with --root picks record (2 over 1), in which CheckModes
// then refuses --root; --record with --check is refused by PickMode (both 2).
const ModeInfo kModes[] = {
    {Mode::Window, kInWindow, "window", 0, "watch in a window (Esc or q quits); the default"},
    {Mode::Hack, kInHack, "hack", 1, "draw as an XScreenSaver hack (also $XSCREENSAVER_WINDOW)"},
    {Mode::Record, kInRecord, "record", 2, "write frames offline to DIR/frame-00001.png ..."},
    {Mode::Check, kInCheck, "check", 2,
     "list the pictures as they will be shown, or why each is skipped (--flat: as the module finds "
     "them)"},
    {Mode::Version, 0, "version", 3, "say the version"},
    {Mode::AddToXScreenSaver, 0, "add-to-xscreensaver", 3,
     "add the hack to XScreenSaver's list in ~/.xscreensaver"},
    {Mode::RemoveFromXScreenSaver, 0, "remove-from-xscreensaver", 3,
     "take the hack out of that list again"},
    {Mode::Help, 0, "help", 4, "say this"},
};

// The reference is to the static table, so it may be kept. A mode without a row reads as window.
const ModeInfo& InfoOf(Mode mode) {
    for (const ModeInfo& m : kModes) {
        if (m.mode == mode) return m;
    }
    return kModes[0];
}

// A field left out keeps OptionRow's default: no .modes means every mode, no .selects means that
// the row picks none. ReadOption goes by .arg, not by .kind, to decide whether a value follows, so
// a row of a kind that reads its value needs .arg, and .what for the refusal message. Rows are
// compared by address (TwinOf, CheckModes), so pass references to them, not copies. The usage
// lists them in this order.
const OptionRow kRows[] = {
    {.name = "fullscreen",
     .modes = kInWindow,
     .store = [](Options* o, const OptionValue&) { o->fullscreen = true; },
     .help = "fill the screen; then any key, click or motion quits"},
    {.name = "size",
     .arg = "WxH",
     .modes = kInWindow | kInRecord,
     .kind = ValueKind::Size,
     .what = "size",
     .range = {.low = 1, .high = kMaxSide},
     .store =
         [](Options* o, const OptionValue& v) {
             // The flag tells a size that was asked for from the default one, which the numbers
             // alone cannot when both are the same.
             o->width = v.width;
             o->height = v.height;
             o->sizeGiven = true;
         },
     .help = "the view's size (a window's first size)"},
    {.name = "images",
     .arg = "FOLDER",
     .modes = kTuned,
     .kind = ValueKind::Text,
     .what = "folder",
     .store = [](Options* o, const OptionValue& v) { o->images = v.text; },
     .help = "the picture folder, subfolders and common photo formats included (default: the "
             "bundled pictures; hack mode: XScreenSaver's imageDirectory)"},
    {.name = "fps",
     .modes = kInWindow | kInHack,
     .store = [](Options* o, const OptionValue&) { o->showFps = true; },
     .help = "alone: show the frame rate in a corner"},
    {.name = "fps",
     .arg = "F",
     .modes = kInRecord,
     .kind = ValueKind::Real,
     .what = "frame rate",
     .range = {.low = kMinFps, .high = kMaxFps},
     .store = [](Options* o, const OptionValue& v) { o->fps = v.real; },
     .current = [](const Options& o) { return o.fps; },
     .help = "frames a second"},
    {.name = "root",
     .modes = kInHack,
     .selects = Mode::Hack,
     .store = [](Options* o, const OptionValue&) { o->root = true; },
     .help = "draw into the root window"},
    {.name = "window-id",
     .arg = "ID",
     .modes = kInHack,
     .kind = ValueKind::WindowId,
     .what = "window id",
     .selects = Mode::Hack,
     .store =
         [](Options* o, const OptionValue& v) {
             // ParseOptions reads the flag, not the number: it keeps XSCREENSAVER_WINDOW from
             // replacing this id and makes the id win over --root.
             o->windowId = v.windowId;
             o->hasWindowId = true;
         },
     .help = "draw into this window (hex with 0x, or decimal); wins over --root"},
    {.name = "record",
     .arg = "DIR",
     .modes = kInRecord,
     .kind = ValueKind::Text,
     .what = "folder",
     .selects = Mode::Record,
     .store = [](Options* o, const OptionValue& v) { o->recordDir = v.text; },
     .help = "write the frames into this folder"},
    {.name = "frames",
     .arg = "N",
     .modes = kInRecord,
     .kind = ValueKind::Integer,
     .what = "frame count",
     .range = {.low = 1, .high = kMaxFrames},
     .requiredIn = kInRecord,
     .store = [](Options* o, const OptionValue& v) { o->frames = static_cast<long>(v.integer); },
     .help = "how many frames"},
    {.name = "seed",
     .arg = "S",
     .modes = kInRecord,
     .kind = ValueKind::Integer,
     .what = "seed",
     .range = {.any = true},
     .store =
         [](Options* o, const OptionValue& v) {
             // Any 64-bit value is a seed, 0 included, so no number is left to mean "not given".
             o->seed = v.integer;
             o->hasSeed = true;
         },
     .help = "the calendar time the run reads, in seconds (default: now)"},
    {.name = "dump-targets",
     .modes = kInRecord,
     .store = [](Options* o, const OptionValue&) { o->dumpTargets = true; },
     .help = "also write the module's own targets, DIR/target-00001.png ..."},
    {.name = "upright",
     .modes = kInRecord,
     .store = [](Options* o, const OptionValue&) { o->upright = true; },
     .help = "pictures the right way up, as window and hack mode show them (default: the "
             "module's own look, upside down)"},
    {.name = "frame",
     .arg = "WxH",
     .modes = kInRecord,
     .kind = ValueKind::Size,
     .what = "frame size",
     .range = {.low = 1, .high = kMaxSide},
     .store =
         [](Options* o, const OptionValue& v) {
             // Each side has passed 1 to 16384 by itself, so a frameWidth above 0 tells
             // ParseOptions that a frame was asked for. The limit on pixels in all is not tested
             // by the table.
             o->frameWidth = v.width;
             o->frameHeight = v.height;
         },
     .help = "draw true frames of this size, at most 7680x4320 pixels in all (default: the "
             "module's 256x256, stretched to the view; the view then defaults to the frame)"},
    {.name = "slot",
     .arg = "N",
     .modes = kInRecord,
     .kind = ValueKind::Integer,
     .what = "slot size",
     .range = {.low = 256, .high = 2048},
     .store = [](Options* o, const OptionValue& v) { o->slotSize = static_cast<int>(v.integer); },
     .current = [](const Options& o) { return static_cast<double>(o.slotSize); },
     .help = "pictures of NxN texels: 256, 512, 1024 or 2048"},
    {.name = "threads",
     .arg = "K",
     .modes = kInRecord,
     .kind = ValueKind::Integer,
     .what = "thread count",
     .range = {.low = 0, .high = 64},
     .store = [](Options* o,
                 const OptionValue& v) { o->frameThreads = static_cast<int>(v.integer); },
     .current = [](const Options& o) { return static_cast<double>(o.frameThreads); },
     .help = "threads that draw each frame, the same bytes for any count (0: what the frame can "
             "use)"},
    {.name = "video",
     .arg = "FILE",
     .modes = kInRecord,
     .kind = ValueKind::Text,
     .what = "file name",
     .store = [](Options* o, const OptionValue& v) { o->video = v.text; },
     .help = "also encode the frames into this video, with ffmpeg"},
    {.name = "hold",
     .arg = "S",
     .modes = kTuned,
     .kind = ValueKind::Real,
     .what = "picture time",
     .range = {.low = 0, .high = kMaxSeconds, .lowOpen = true, .unit = "seconds"},
     .asFloat = true,
     .store =
         [](Options* o, const OptionValue& v) {
             // ReadValue has already rounded the value to a float and checked it, so this cast
             // changes nothing. tuned makes ParseOptions refuse the option next to --module; a new
             // tunable has to set it too.
             o->tunables.holdSeconds = static_cast<float>(v.real);
             o->tuned = true;
         },
     .current = [](const Options& o) { return static_cast<double>(o.tunables.holdSeconds); },
     .help = "picture time"},
    {.name = "fade",
     .arg = "S",
     .modes = kTuned,
     .kind = ValueKind::Real,
     .what = "fade time",
     // The fade divides by its length: not shorter than a tenth.
     .range = {.low = kShortestFadeSeconds, .high = kMaxSeconds, .unit = "seconds"},
     .asFloat = true,
     .store =
         [](Options* o, const OptionValue& v) {
             o->tunables.fadeSeconds = static_cast<float>(v.real);
             o->tuned = true;
         },
     .current = [](const Options& o) { return static_cast<double>(o.tunables.fadeSeconds); },
     .help = "fade time"},
    {.name = "trails",
     .arg = "N",
     .modes = kTuned,
     .kind = ValueKind::Integer,
     .what = "trail strength",
     .range = {.low = 0, .high = kMostTrails},
     .store =
         [](Options* o, const OptionValue& v) {
             o->tunables.motionBlurLevel = static_cast<int32_t>(v.integer);
             o->tuned = true;
         },
     .current = [](const Options& o) { return static_cast<double>(o.tunables.motionBlurLevel); },
     .help = "trail strength"},
    {.name = "speed",
     .arg = "X",
     .modes = kTuned,
     .kind = ValueKind::Real,
     .what = "speed",
     .range = {.low = kSlowestSpeed, .high = kFastestSpeed},
     .asFloat = true,
     .store =
         [](Options* o, const OptionValue& v) {
             o->tunables.speedScale = static_cast<float>(v.real);
             o->tuned = true;
         },
     .current = [](const Options& o) { return static_cast<double>(o.tunables.speedScale); },
     .help = "motion speed"},
    {.name = "fit",
     .arg = "crop|squeeze",
     .modes = kTuned,
     .kind = ValueKind::Choice,
     .what = "fit",
     .choices = "crop|squeeze",
     .store =
         [](Options* o, const OptionValue& v) {
             // choice is the name's place in .choices, so reordering the names there means
             // changing this test.
             o->fit = v.choice == 0 ? Fit::Crop : Fit::Squeeze;
             o->tuned = true;
         },
     .help = "crop: cut each picture about its centre to the view's shape, so that it keeps its "
             "proportions (window and hack mode's default); squeeze: stretch it whole, as the "
             "module does (record mode's default, and with --flat)"},
    {.name = "detail",
     .arg = "auto|full|classic",
     .modes = kTuned,
     .kind = ValueKind::Choice,
     .what = "detail",
     .choices = "auto|full|classic",
     .store =
         [](Options* o, const OptionValue& v) {
             // Follows the order of .choices: 0 auto, 1 full, 2 classic. A given classic is stored
             // as Classic, not left Unset, so that DetailOf does not replace it with auto in
             // window mode.
             o->detail =
                 v.choice == 0 ? Detail::Auto : (v.choice == 1 ? Detail::Full : Detail::Classic);
             o->tuned = true;
         },
     .help = "the frame's size: auto, the view's own within a pixel budget (window and hack "
             "mode's default); full, the view's own; classic, the module's 256x256 (record "
             "mode's default, and with --flat)"},
    {.name = "flat",
     .modes = kTuned | kInCheck,
     .store = [](Options* o, const OptionValue&) { o->flat = true; },
     .help = "only the folder's top-level .jpg, .bmp and .tga, as a host loading the module shows"},
    {.name = "stats",
     .modes = kTuned,
     .store = [](Options* o, const OptionValue&) { o->stats = true; },
     .help = "at exit: frame times, the picture walk's time, the time to the first frame and "
             "to the first picture, and any fall-back"},
    {.name = "module",
     .arg = "LIB",
     .modes = kInWindow | kInHack,
     .kind = ValueKind::Text,
     .what = "library",
     .store = [](Options* o, const OptionValue& v) { o->module = v.text; },
     .help = "drive this built module through its exports (no tuning then)"},
    {.name = "check",
     .arg = "FOLDER",
     .modes = kInCheck,
     .kind = ValueKind::Text,
     .what = "folder",
     .selects = Mode::Check,
     .store = [](Options* o, const OptionValue& v) { o->checkFolder = v.text; },
     .help = "list the folder's pictures as they will be shown, or why each is skipped"},
    {.name = "display",
     .arg = "D",
     .kind = ValueKind::Text,
     .what = "display name",
     .store = [](Options* o, const OptionValue& v) { o->display = v.text; },
     .help = "the X display (default: $DISPLAY)"},
    {.name = "delay",
     .arg = "N",
     .modes = kInWindow | kInHack,
     .kind = ValueKind::Integer,
     .what = "frame delay",
     .range = {.low = 0, .high = kMaxDelayUs, .unit = "microseconds"},
     .store = [](Options* o, const OptionValue& v) { o->delayUs = static_cast<long>(v.integer); },
     .current = [](const Options& o) { return static_cast<double>(o.delayUs); },
     .help = "least time between frames, a cap on the frame rate (0: none but the display's)"},
    {.name = "add-to-xscreensaver",
     .selects = Mode::AddToXScreenSaver,
     .help = "add the hack to the programs: list of ~/.xscreensaver, once"},
    {.name = "remove-from-xscreensaver",
     .selects = Mode::RemoveFromXScreenSaver,
     .help = "take it out of that list again (before removing the package)"},
    {.name = "help", .selects = Mode::Help, .help = "say this"},
    {.name = "version", .selects = Mode::Version, .help = "say the version"},
    // Accepted so that a line copied from another hack runs; ignored.
    {.name = "window", .kind = ValueKind::Ignored},
    {.name = "mono", .kind = ValueKind::Ignored},
    {.name = "install", .kind = ValueKind::Ignored},
    {.name = "noinstall", .kind = ValueKind::Ignored},
    {.name = "visual", .arg = "V", .kind = ValueKind::Ignored},
    {.name = "pair", .kind = ValueKind::Ignored},
};

// Ten significant digits keep the largest limit, 100000000, out of exponent form, which plain %g
// with its six would give as 1e+08. Trailing zeros are dropped.
std::string ShownNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.10g", value);
    return text;
}

// Serves both the refusals and the usage, so the two state the same limits. --delay gives "0 to
// 10000000 microseconds", --size "WxH, each side 1 to 16384", and an open low end of 0 starts
// "above 0, up to".
std::string RangeText(const OptionRow& row) {
    const OptionRange& r = row.range;
    if (r.any) return row.kind == ValueKind::Integer ? "a whole number" : "a number";
    std::string text = r.lowOpen ? "above " + ShownNumber(r.low) + ", up to " + ShownNumber(r.high)
                                 : ShownNumber(r.low) + " to " + ShownNumber(r.high);
    if (row.kind == ValueKind::Size) text = "WxH, each side " + text;
    if (r.unit != nullptr) text += std::string(" ") + r.unit;
    return text;
}

bool InRange(const OptionRange& r, double value) {
    // Has to come first: a row with any leaves both ends at 0, and the test below would then take
    // nothing but 0.
    if (r.any) return true;
    return (r.lowOpen ? value > r.low : value >= r.low) && value <= r.high;  // NaN fails
}

// Used instead of isdigit, whose behaviour is undefined for a negative char, such as a byte of
// UTF-8 text where char is signed.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The one grammar of numbers: [+-] digits [. digits] [e [+-] digits], the
// digits on either side of the point may be left out but not both; a whole
// number has no point and no exponent. Nothing before or after it, so no
// spaces, hex, inf or nan.
bool ReadDecimal(const char* text, bool whole, double* real, int64_t* integer) {
    // The text is walked by hand first and converted after, since from_chars alone would also take
    // "inf" and "nan" and would stop quietly before trailing text. Of the two results, the one
    // that matches whole is the one filled.
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (IsDigit(*p)) ++p;
    size_t count = static_cast<size_t>(p - digits);
    if (!whole && *p == '.') {
        ++p;
        const char* fraction = p;
        while (IsDigit(*p)) ++p;
        count += static_cast<size_t>(p - fraction);
    }
    // The count covers both sides of the point: "5." and ".5" have one digit each and go on, while
    // "", "+" and "." have none. "e5" stops here too, before its exponent is looked at.
    if (count == 0) return false;
    if (!whole && (*p == 'e' || *p == 'E')) {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        const char* exponent = p;
        while (IsDigit(*p)) ++p;
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (p == exponent) return false;
    }
    if (*p != '\0') return false;
    // from_chars reads a leading minus but not a plus, so the plus is stepped over.
    const char* begin = *text == '+' ? text + 1 : text;
    if (whole) {
        // A number beyond 64 bits, such as 9223372036854775808, comes back as out of range and is
        // refused, not wrapped.
        const auto [end, ec] = std::from_chars(begin, p, *integer);
        return ec == std::errc() && end == p;
    }
    // from_chars ignores the locale, so the point is the decimal mark whatever the user's language
    // settings. A value too large for a double, such as 1e999, is refused.
    const auto [end, ec] = std::from_chars(begin, p, *real);
    return ec == std::errc() && end == p;
}

// A window id as XScreenSaver writes it: hex with 0x, or decimal (never
// octal, whatever zeros lead).
bool ReadWindowId(const char* text, unsigned long* id) {
    int base = 10;
    // from_chars does not know the 0x prefix, so it is skipped here: "0x1a00004" is read from
    // "1a00004" and gives 27262980. Without the prefix "0010" is ten.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    const char* end = text + std::strlen(text);
    if (end == text) return false;
    unsigned long value = 0;
    const auto [stop, ec] = std::from_chars(text, end, value, base);
    // For an unsigned type from_chars takes no sign, so "-1" fails here and does not wrap to a
    // huge id. *id is written on success alone.
    if (ec != std::errc() || stop != end || value == 0) return false;
    *id = value;
    return true;
}

// The place of text among the "|"-separated names, or -1.
int ChoiceOf(const char* names, const char* text) {
    // Looking for "full" in "auto|full|classic": place 0 is "auto", which differs; at then moves
    // past the bar, and place 1 matches.
    int index = 0;
    for (const char* at = names;; ++index) {
        const char* end = std::strchr(at, '|');
        const size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
        // The lengths are compared first because the names are not ended by a null: without that,
        // "autos" would pass for "auto".
        if (std::strlen(text) == length && std::strncmp(at, text, length) == 0) return index;
        if (end == nullptr) return -1;
        at = end + 1;
    }
}

// "crop or squeeze", "auto, full or classic".
std::string ChoicesText(const char* names) {
    std::vector<std::string> words;
    for (const char* at = names;;) {
        const char* end = std::strchr(at, '|');
        words.emplace_back(at, end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at));
        if (end == nullptr) break;
        at = end + 1;
    }
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        // The last word gets " or ", those between get a comma: for three words, i = 1 adds ", "
        // and i = 2 adds " or ". A single word gets neither.
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

bool ReadSide(const std::string& text, const OptionRange& range, int* side) {
    double unused = 0;
    int64_t value = 0;
    // The range is tested on the 64-bit value before the cast to int, so a huge side is refused
    // and not cut down to a small one. Empty text has no digits and fails in ReadDecimal.
    if (!ReadDecimal(text.c_str(), true, &unused, &value) ||
        !InRange(range, static_cast<double>(value)))
        return false;
    *side = static_cast<int>(value);
    return true;
}

// Reads the value for row into *v; false when it is not one the row takes.
bool ReadValue(const OptionRow& row, const char* text, OptionValue* v) {
    // This is argv's own pointer, not a copy, and is null for a switch.
    v->text = text;
    switch (row.kind) {
        case ValueKind::None:
        // These two kinds do not look at text, so they are the ones that a row without .arg may
        // have; the others would read through the null.
        case ValueKind::Ignored:
            return true;
        case ValueKind::Text:
            // Refuses "--images=" as well as an empty word after the option.
            return *text != '\0';
        case ValueKind::Integer:
            return ReadDecimal(text, true, &v->real, &v->integer) &&
                   InRange(row.range, static_cast<double>(v->integer));
        case ValueKind::Real:
            if (!ReadDecimal(text, false, &v->real, &v->integer)) return false;
            // The range holds for what is stored: 1e-50 as a float is 0.
            if (row.asFloat) v->real = static_cast<double>(static_cast<float>(v->real));
            return InRange(row.range, v->real);
        case ValueKind::WindowId:
            return ReadWindowId(text, &v->windowId);
        case ValueKind::Choice:
            v->choice = ChoiceOf(row.choices, text);
            return v->choice >= 0;
        case ValueKind::Size: {
            // The first x splits the text: "640x480" gives "640" and "480". In "640x480x2" the
            // second side is "480x2", which ReadDecimal refuses; so it does an empty side, as in
            // "x480".
            const char* x = std::strpbrk(text, "xX");
            return x != nullptr &&
                   ReadSide(std::string(text, static_cast<size_t>(x - text)), row.range,
                            &v->width) &&
                   ReadSide(x + 1, row.range, &v->height);
        }
    }
    return false;
}

// word comes already quoted; text is the value as the user wrote it. Rows of kind None and Ignored
// take anything, so they do not get here.
std::string RefusalOf(const OptionRow& row, const std::string& word, const char* text) {
    switch (row.kind) {
        case ValueKind::Text:
            // Text fails for one reason, an empty value, so the message asks for one and does not
            // call it bad.
            return word + " needs a " + row.what;
        case ValueKind::WindowId:
            return "bad " + std::string(row.what) + ": " + QuoteName(text);
        case ValueKind::Choice:
            return "bad " + std::string(row.what) + " (want " + ChoicesText(row.choices) +
                   "): " + QuoteName(text);
        default:
            // A frame rate out of range reads "bad frame rate (want 0.01 to 1000): " and then the
            // value, quoted.
            return "bad " + std::string(row.what) + " (want " + RangeText(row) +
                   "): " + QuoteName(text);
    }
}

// The twin of a row: the other row of its name, which takes a value where
// it takes none or the other way round.
const OptionRow* TwinOf(const OptionRow& row) {
    for (const OptionRow& r : kRows) {
        // Compares addresses so as not to find the row itself; row must therefore be an element of
        // kRows.
        if (&r != &row && std::strcmp(r.name, row.name) == 0) return &r;
    }
    return nullptr;
}

// The row as messages name it: "--frames N", "--fps without a frame rate".
std::string Shown(const OptionRow& row) {
    std::string text = std::string("--") + row.name;
    if (row.arg != nullptr) return text + " " + row.arg;
    // This row takes no value, so its twin is the one that does, and its what holds the noun.
    if (const OptionRow* twin = TwinOf(row)) return text + " without a " + twin->what;
    return text;
}

// "window", "window and hack", "window, hack and record".
std::string ModesText(unsigned modes) {
    std::vector<const char*> names;
    for (const ModeInfo& m : kModes) {
        // Actions have no bit and so fall out. kInEvery gives "window, hack, record and check", in
        // the order of kModes.
        if ((m.bit & modes) != 0) names.push_back(m.name);
    }
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// Whether a word after an option that may take a value is the next option
// instead: "-fps -root" is two switches, "-fps -1" a (bad) rate.
bool LooksLikeOption(const char* word) {
    // A lone "-" and "-.5" also count as values. This is asked just for names that have both a
    // switch row and a valued one; where a value is required, the next word is taken whatever it
    // looks like.
    return word[0] == '-' && ((word[1] >= 'a' && word[1] <= 'z') ||
                              (word[1] >= 'A' && word[1] <= 'Z') || word[1] == '-');
}

// One option as given: its row and the word as the user wrote it.
struct Given {
    // Points into kRows, so it stays valid when the vector of Given grows or is copied.
    const OptionRow* row;
    std::string word;
};

// Reads argv[*next] (and its value) and moves *next past them.
bool ReadOption(int argc, char** argv, int* next, Options* o, Given* given, std::string* bad) {
    // Moves on at once, so from here *next is the word that may be the value.
    const char* word = argv[(*next)++];
    if (word[0] != '-' || word[1] == '\0') {
        *bad = "unexpected argument: " + QuoteName(word);
        return false;
    }
    // "-root" and "--root" give the same name. A lone "--" leaves an empty one, which no row has,
    // so it is an unknown option and not a mark that options end.
    const char* name = word + (word[1] == '-' ? 2 : 1);
    const char* equals = std::strchr(name, '=');
    const std::string bare = equals != nullptr ? std::string(name, equals) : std::string(name);
    // The user's word with its dashes but without the value: "--fps=30" gives bare "fps", written
    // "--fps" and the value "30".
    const std::string written =
        equals != nullptr ? std::string(word, static_cast<size_t>(equals - word)) : word;
    // A name may have a row that takes no value and one that does; both are looked up before the
    // choice between them is made.
    const OptionRow* alone = nullptr;
    const OptionRow* valued = nullptr;
    for (const OptionRow& r : kRows) {
        if (bare != r.name) continue;
        (r.arg != nullptr ? valued : alone) = &r;
    }
    if (alone == nullptr && valued == nullptr) {
        *bad = "unknown option: " + QuoteName(written);
        return false;
    }
    // Stays the switch unless a value turns up. "--fps" as the last word, or before "-root", is
    // the switch, and "--fps 25" takes the valued row. "--frames --root" has no switch to fall
    // back on, so "--root" is read as its value and refused.
    const OptionRow* row = alone;
    const char* value = nullptr;
    // "=" settles that a value is meant, without a look at the next word, so "--fps=" passes an
    // empty one on for ReadValue to refuse.
    if (equals != nullptr) {
        if (valued == nullptr) {
            *bad = QuoteName(written) + " takes no value";
            return false;
        }
        row = valued;
        value = equals + 1;
    } else if (valued != nullptr &&
               (alone == nullptr || (*next < argc && !LooksLikeOption(argv[*next])))) {
        // Can hold only for a name without a switch row; with one, the condition above has already
        // seen a next word.
        if (*next >= argc) {
            *bad = "missing value for " + QuoteName(written);
            return false;
        }
        row = valued;
        value = argv[(*next)++];
    }
    OptionValue v;
    if (!ReadValue(*row, value, &v)) {
        *bad = RefusalOf(*row, QuoteName(written), value);
        return false;
    }
    // Stores run in the order given, so the last of a repeated option wins. The actions and the
    // ignored rows have no store: the first work through selects, the others do nothing.
    if (row->store != nullptr) row->store(o, v);
    *given = Given{row, written};
    return true;
}

// The mode the given options pick: the highest-ranked picker's.
bool PickMode(const std::vector<Given>& given, Mode* mode, std::string* bad) {
    // Points into given, which must not grow while it is in use.
    const Given* picked = nullptr;
    for (const Given& g : given) {
        // Window is what a row's selects says when it picks nothing, so such rows do not take
        // part.
        if (g.row->selects == Mode::Window) continue;
        // A strict comparison, so of pickers with the same rank the first one given stays picked.
        if (picked == nullptr || InfoOf(g.row->selects).rank > InfoOf(picked->row->selects).rank)
            picked = &g;
    }
    *mode = picked != nullptr ? picked->row->selects : Mode::Window;
    if (picked == nullptr) return true;
    for (const Given& g : given) {
        // Only a rival of the winner's own rank counts: with --help, both --record and --check may
        // be there too. Two pickers of the same mode, such as --root and --window-id, agree.
        if (g.row->selects != Mode::Window && g.row->selects != *mode &&
            InfoOf(g.row->selects).rank == InfoOf(*mode).rank) {
            const bool first = &g < picked;
            *bad = QuoteName(first ? g.word : picked->word) + " and " +
                   QuoteName(first ? picked->word : g.word) + " do not go together";
            return false;
        }
    }
    return true;
}

// The given options against the mode's rules: each belongs to it, and
// none it needs is missing.
bool CheckModes(const std::vector<Given>& given, Mode mode, std::string* bad) {
    // Expects a mode that has a bit. With the 0 of an action each option would be refused below,
    // so ParseOptions returns for those before calling this.
    const unsigned bit = InfoOf(mode).bit;
    // How the message names the mode. This wording stands when no option picked it, as when
    // XSCREENSAVER_WINDOW turns window mode into hack mode; otherwise the user's own word replaces
    // it.
    std::string pickedBy = std::string(InfoOf(mode).name) + " mode";
    for (const Given& g : given) {
        if (g.row->selects == mode) pickedBy = QuoteName(g.word);
    }
    // What is missing is reported before what does not belong: --record with --fullscreen and no
    // --frames is told about --frames first.
    for (const OptionRow& r : kRows) {
        if ((r.requiredIn & bit) == 0) continue;
        bool present = false;
        for (const Given& g : given) present = present || g.row == &r;
        if (!present) {
            *bad = pickedBy + " needs " + Shown(r);
            return false;
        }
    }
    for (const Given& g : given) {
        // The row, not the name, decides: in record mode a bare --fps gives "--fps without a frame
        // rate is for window and hack mode", while "--fps 25" passes.
        if ((g.row->modes & bit) == 0) {
            *bad = Shown(*g.row) + " is for " + ModesText(g.row->modes) + " mode";
            return false;
        }
    }
    return true;
}

// One short of the usual 80 columns, so that a full line does not touch a terminal's edge.
constexpr size_t kUsageWidth = 79;
// Where the mode letters start. Seven characters of letters and two spaces follow, so the help
// text starts at column 29.
constexpr size_t kModesColumn = 20;

// Appends lead, then text from column indent on, wrapped at kUsageWidth; a
// lead too long for its column gets a line of its own.
void AppendWrapped(std::string* out, const std::string& lead, const std::string& text,
                   size_t indent) {
    std::string line = lead;
    // At least one space between the lead and the text.
    if (line.size() > indent || (!line.empty() && line.size() == indent && line.back() != ' ')) {
        out->append(line);
        out->push_back('\n');
        line.clear();
    }
    // Pads with spaces up to the text's column: "  window", 8 characters, becomes 10 for an indent
    // of 10. The branch above has made sure that this does not cut the lead.
    line.resize(indent, ' ');
    bool empty = true;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const size_t length = end - at;
        // The 1 is the space before the word. A word that starts a line is not tested, so one
        // longer than the line is written whole and the loop still moves on.
        if (!empty && line.size() + 1 + length > kUsageWidth) {
            out->append(line);
            out->push_back('\n');
            line.assign(indent, ' ');
            empty = true;
        }
        if (!empty) line.push_back(' ');
        line.append(text, at, length);
        empty = false;
        at = end + 1;
    }
    // The last line is still pending when the words run out; with empty text this writes the lead
    // alone.
    out->append(line);
    out->push_back('\n');
}

// A row's help line with its range and default.
std::string HelpOf(const OptionRow& r, const Options& defaults) {
    std::string help = r.help != nullptr ? r.help : "";
    if (r.kind == ValueKind::Integer || r.kind == ValueKind::Real || r.kind == ValueKind::Size) {
        // A range without ends, as --seed has, would say nothing to a reader, so it is left out.
        if (!r.range.any) help += ", " + RangeText(r);
        // Read from a default Options, so the usage follows a changed default by itself.
        if (r.current != nullptr) help += " (default " + ShownNumber(r.current(defaults)) + ")";
        // The view's size; --frame says its own default in its help.
        if (r.kind == ValueKind::Size && std::strcmp(r.name, "size") == 0)
            help += " (default " + std::to_string(defaults.width) + "x" +
                    std::to_string(defaults.height) + ")";
    }
    return help;
}

// Walks kModes, then kRows. The actions and the ignored names are set aside during the one pass
// over the options and written after it, under their own headings.
std::string BuildUsage() {
    std::string text = "usage: tidepool [OPTION]...\nmodes:\n";
    for (const ModeInfo& m : kModes) {
        if (m.bit == 0) continue;
        // The options that start the mode, with bars between them, then those it requires: "--root
        // | --window-id ID: " for hack and "--record DIR --frames N: " for record. Window has
        // neither, so its line is the description alone.
        std::string how;
        for (const OptionRow& r : kRows) {
            if (r.selects != m.mode || m.mode == Mode::Window) continue;
            if (!how.empty()) how += " | ";
            how += Shown(r);
        }
        for (const OptionRow& r : kRows) {
            if ((r.requiredIn & m.bit) == 0) continue;
            how += ' ';
            how += Shown(r);
        }
        if (!how.empty()) how += ": ";
        AppendWrapped(&text, std::string("  ") + m.name, how + m.does, 10);
    }
    text += "options, and the modes that take them (Window, Hack, Record, Check):\n";
    const Options defaults;
    std::string ignored, alone;
    for (const OptionRow& r : kRows) {
        // Built here and not with Shown, which would write the bare --fps as "--fps without a
        // frame rate".
        std::string name = std::string("--") + r.name;
        if (r.arg != nullptr) {
            name += ' ';
            name += r.arg;
        }
        if (r.kind == ValueKind::Ignored) {
            ignored += " -";
            // Copies from the third character on, so "--visual V" is listed as "-visual V".
            ignored.append(name, 2);
            continue;
        }
        // Actions such as --help, which take no mode.
        if (r.selects != Mode::Window && InfoOf(r.selects).bit == 0) {
            AppendWrapped(&alone, "  " + name, HelpOf(r, defaults), 30);
            continue;
        }
        std::string modes = "W H R C";
        // Bit i belongs to the letter at place 2 * i, so the letters must keep the order of the
        // kIn bits. An option for window and hack shows "W H . .".
        for (size_t i = 0; i < 4; ++i) {
            if ((r.modes & (1u << i)) == 0) modes[i * 2] = '.';
        }
        // "  --name ARG       W H R .  help", wrapped under the help.
        std::string lead = "  " + name;
        // The 1 keeps a space before the letters. A name with its argument may take 17 characters;
        // "--detail auto|full|classic" has 26 and gets a line of its own.
        if (lead.size() + 1 > kModesColumn) {
            text += lead;
            text += '\n';
            lead.clear();
        }
        lead.resize(kModesColumn, ' ');
        lead += modes;
        lead += "  ";
        AppendWrapped(&text, lead, HelpOf(r, defaults), lead.size());
    }
    text += "on their own:\n" + alone;
    AppendWrapped(&text, "", "accepted and ignored, as in other hacks' lines:" + ignored, 0);
    text += "Options take one dash or two, and only their whole names.\n";
    text +=
        "environment: XSCREENSAVER_WINDOW (the window to draw into), DISPLAY,\n"
        "  TMPDIR (the module's private folder), TIDEPOOL_SIMD=scalar|sse2|avx2|neon\n"
        "  (the pixel loops' instruction set), TIDEPOOL_DECODE_AHEAD=0 (decode each\n"
        "  picture when it is shown)\n";
    return text;
}

}  // namespace

// An explicit --fit wins; the default depends on the mode, so this needs options that ParseOptions
// has finished. Record mode, --flat and --module default to squeeze.
bool FitsByCrop(const Options& options) {
    if (options.fit != Fit::Unset) return options.fit == Fit::Crop;
    return options.mode != Mode::Record && !options.flat && options.module.empty();
}

// The same rule as in FitsByCrop, with auto in place of crop; a change to one default's conditions
// probably belongs in both.
Detail DetailOf(const Options& options) {
    if (options.detail != Detail::Unset) return options.detail;
    return options.mode != Mode::Record && !options.flat && options.module.empty()
               ? Detail::Auto
               : Detail::Classic;
}

std::span<const OptionRow> OptionRows() {
    return kRows;
}

const char* UsageText() {
    // Built on the first call and kept, so the pointer returned stays valid afterwards.
    static const std::string text = BuildUsage();
    return text.c_str();
}

bool ParseOptions(int argc, char** argv, const char* envWindow, Options* options,
                  std::string* error) {
    // Everything is read into this copy, and *options is assigned on success alone, so a failed
    // call leaves the caller's record as it was.
    Options o;
    std::vector<Given> given;
    for (int next = 1; next < argc;) {
        Given g;
        if (!ReadOption(argc, argv, &next, &o, &g, error)) return false;
        given.push_back(g);
    }
    if (!PickMode(given, &o.mode, error)) return false;
    // Returned before the mode checks, so --help works next to options that do not fit together. A
    // misspelt option or bad value has already failed in the loop above.
    if (o.mode == Mode::Help || o.mode == Mode::Version) {
        *options = o;
        return true;
    }
    if (o.mode == Mode::AddToXScreenSaver || o.mode == Mode::RemoveFromXScreenSaver) {
        // They edit a file and take nothing else; a setting given with them
        // would change nothing.
        if (given.size() > 1) {
            for (const Given& g : given) {
                if (g.row->selects == o.mode) *error = QuoteName(g.word) + " takes no other option";
            }
            return false;
        }
        *options = o;
        return true;
    }

    // A window id, given or inherited from XScreenSaver, wins over root. The
    // inherited one only matters where a window is drawn at all.
    if ((o.mode == Mode::Window || o.mode == Mode::Hack) && !o.hasWindowId &&
        envWindow != nullptr && *envWindow != '\0') {
        // An empty variable counts as unset, but an unreadable one is an error, so the player does
        // not open a window of its own instead.
        if (!ReadWindowId(envWindow, &o.windowId)) {
            *error = "bad XSCREENSAVER_WINDOW: " + QuoteName(envWindow);
            return false;
        }
        o.hasWindowId = true;
        // Done before CheckModes, so the options are held against hack mode: --fullscreen is
        // refused when the variable is set.
        o.mode = Mode::Hack;
    }
    // Leaves one target at most, so the id wins over --root whether it was given or inherited.
    if (o.hasWindowId) o.root = false;

    if (!CheckModes(given, o.mode, error)) return false;
    // --slot has no flag of its own, so it is noticed by differing from the default; giving the
    // default value passes. Unset and classic go with both options.
    if ((o.detail == Detail::Auto || o.detail == Detail::Full) &&
        (o.frameWidth > 0 || o.slotSize != Options{}.slotSize)) {
        *error =
            "--detail auto and full size the frame and the pictures from the view: they do "
            "not go with --frame or --slot";
        return false;
    }
    // tuned is set by the stores of the six options that the message names; one added there
    // belongs in the message too.
    if (o.tuned && !o.module.empty()) {
        *error =
            "a module loaded with --module keeps its own tunables and look: --hold, --fade, "
            "--trails, --speed, --fit and --detail run the player's own copy";
        return false;
    }
    *options = o;
    return true;
}

}  // namespace tp::player
