// Long options with one or two dashes, as XScreenSaver's programs: lines
// write them ("-root", "-window-id 0x1a00004", "-delay 20000 -fps"). Our own
// small reader rather than getopt_long_only, which takes any unique prefix
// ("-window" would become --window-id) and cannot give "-fps" a value only
// when a number follows.
#include "player/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "player/quote.h"

namespace tp::player {
namespace {

enum OptionId {
    kFullscreen = 1000,
    kRoot,
    kWindowId,
    kRecord,
    kFrames,
    kFps,
    kSeed,
    kImages,
    kSize,
    kDumpTargets,
    kVideo,
    kCheck,
    kHelp,
    kVersion,
    kDisplay,
    kHold,
    kFade,
    kTrails,
    kSpeed,
    kModule,
    kStats,
    kIgnored,  // standard hack options that change nothing here
};

enum class Takes { Nothing, Value, NumberIfNext };

struct OptionSpec {
    const char* name;
    Takes takes;
    int id;
};

const OptionSpec kOptionSpecs[] = {
    {"fullscreen", Takes::Nothing, kFullscreen},
    {"root", Takes::Nothing, kRoot},
    {"window-id", Takes::Value, kWindowId},
    {"record", Takes::Value, kRecord},
    {"frames", Takes::Value, kFrames},
    // A number after it is the record rate; alone it shows the frame rate.
    {"fps", Takes::NumberIfNext, kFps},
    {"seed", Takes::Value, kSeed},
    {"images", Takes::Value, kImages},
    {"size", Takes::Value, kSize},
    {"dump-targets", Takes::Nothing, kDumpTargets},
    {"video", Takes::Value, kVideo},
    {"check", Takes::Value, kCheck},
    {"help", Takes::Nothing, kHelp},
    {"version", Takes::Nothing, kVersion},
    {"display", Takes::Value, kDisplay},
    {"stats", Takes::Nothing, kStats},
    {"hold", Takes::Value, kHold},
    {"fade", Takes::Value, kFade},
    {"trails", Takes::Value, kTrails},
    {"speed", Takes::Value, kSpeed},
    {"module", Takes::Value, kModule},
    // Accepted so that a line copied from another hack runs; ignored.
    {"window", Takes::Nothing, kIgnored},
    {"mono", Takes::Nothing, kIgnored},
    {"install", Takes::Nothing, kIgnored},
    {"noinstall", Takes::Nothing, kIgnored},
    {"pair", Takes::Nothing, kIgnored},
    {"visual", Takes::Value, kIgnored},
    {"delay", Takes::Value, kIgnored},
};

// Whether text reads as a number, so that "-fps 30" is a rate and
// "-fps -root" a switch.
bool LooksNumeric(const char* text) {
    return (*text >= '0' && *text <= '9') || (*text == '.' && text[1] >= '0' && text[1] <= '9');
}

// One option read from argv: its id, its value (null when none) and the
// word as the user wrote it, for messages.
struct ReadOption {
    int id = 0;
    const char* value = nullptr;
    std::string word;
};

// Reads the option at argv[*next] and moves *next past it and its value.
// Returns false with a message when the word is not one of ours, whole.
bool ReadNext(int argc, char** argv, int* next, ReadOption* out, std::string* bad) {
    const char* word = argv[*next];
    ++*next;
    out->word = word;
    out->value = nullptr;
    if (word[0] != '-' || word[1] == '\0') {
        *bad = "unexpected argument: " + QuoteName(out->word);
        return false;
    }
    const char* name = word + (word[1] == '-' ? 2 : 1);
    const char* equals = std::strchr(name, '=');
    const std::string bare = equals != nullptr ? std::string(name, equals) : std::string(name);
    if (equals != nullptr) out->word.resize(static_cast<size_t>(equals - word));
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : kOptionSpecs) {
        if (bare == s.name) spec = &s;
    }
    if (spec == nullptr) {
        *bad = "unknown option: " + QuoteName(out->word);
        return false;
    }
    out->id = spec->id;
    if (spec->takes == Takes::Nothing) {
        if (equals != nullptr) {
            *bad = QuoteName(out->word) + " takes no value";
            return false;
        }
    } else if (equals != nullptr) {
        out->value = equals + 1;
    } else if (spec->takes == Takes::Value) {
        if (*next >= argc) {
            *bad = "missing value for " + QuoteName(out->word);
            return false;
        }
        out->value = argv[(*next)++];
    } else if (*next < argc && LooksNumeric(argv[*next])) {
        out->value = argv[(*next)++];
    }
    return true;
}

// Largest view side we accept: beyond it a frame buffer is no longer small.
constexpr long kMaxSide = 16384;

// Frame rates outside this range make no sense for a recording, and the far
// ends overflow the tick arithmetic.
constexpr double kMinFps = 0.01;
constexpr double kMaxFps = 1000.0;

// A window id as XScreenSaver writes it: hex with 0x, or decimal.
bool ParseWindowId(const char* text, unsigned long* id) {
    if (text == nullptr || *text == '\0' || *text == '-' || *text == '+') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (errno != 0 || *end != '\0' || value == 0) return false;
    *id = value;
    return true;
}

bool ParseLong(const char* text, long low, long high, long* out) {
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    *out = static_cast<long>(value);
    return true;
}

// A finite number within low..high, both included.
bool ParseNumber(const char* text, double low, double high, double* out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (*end != '\0' || !(value >= low && value <= high)) return false;  // NaN fails too
    *out = value;
    return true;
}

// Longest picture or fade time we take: a day, beyond which nothing changes
// that anyone would see.
constexpr double kMaxSeconds = 86400.0;

bool ParseSize(const char* text, int* width, int* height) {
    const char* x = std::strpbrk(text, "xX");
    if (x == nullptr) return false;
    const std::string w(text, static_cast<size_t>(x - text));
    long wv = 0, hv = 0;
    if (!ParseLong(w.c_str(), 1, kMaxSide, &wv) || !ParseLong(x + 1, 1, kMaxSide, &hv))
        return false;
    *width = static_cast<int>(wv);
    *height = static_cast<int>(hv);
    return true;
}

}  // namespace

const char* UsageText() {
    return "usage:\n"
           "  tidepool [--fullscreen] [--size WxH] [--images FOLDER] [--fps]\n"
           "      watch in a window (Esc or q quits); --fps shows the frame rate\n"
           "  tidepool --root | --window-id ID [--images FOLDER] [--fps]\n"
           "      XScreenSaver hack mode (also -root, -window-id, $XSCREENSAVER_WINDOW);\n"
           "      -display D is used, -window -mono -install -noinstall -visual V\n"
           "      -delay N -pair are accepted and ignored\n"
           "  tidepool --record DIR --frames N [--fps F] [--seed S] [--images FOLDER]\n"
           "           [--size WxH] [--dump-targets] [--video FILE]\n"
           "      write frames offline to DIR/frame-00001.png ...\n"
           "  window, hack and record mode also take:\n"
           "      --hold S (picture time, above 0; default 20)\n"
           "      --fade S (fade time, 0.1 or more; default 5)\n"
           "      --trails 0-10 (trail strength; default 7)\n"
           "      --speed 0.1-10 (motion speed; default 1)\n"
           "      --stats (at exit: the module's frame times and frames over 16.7 ms)\n"
           "  window and hack mode: --module LIB drives that built module through its\n"
           "      exports instead of the player's own copy (no tuning then)\n"
           "  tidepool --check FOLDER\n"
           "      list the pictures the module would find, and whether each decodes\n"
           "  tidepool --version | --help\n"
           "Options take one dash or two, and only their whole names.\n";
}

bool ParseOptions(int argc, char** argv, const char* envWindow, Options* options,
                  std::string* error) {
    Options o;
    bool record = false, check = false, hasFrames = false, hasSize = false;
    bool hasFps = false, hasVideo = false, help = false, version = false;
    std::string bad;

    int next = 1;
    ReadOption read;
    while (bad.empty() && next < argc && ReadNext(argc, argv, &next, &read, &bad)) {
        const char* value = read.value;
        switch (read.id) {
            case kFullscreen:
                o.fullscreen = true;
                break;
            case kRoot:
                o.root = true;
                break;
            case kStats:
                o.stats = true;
                break;
            case kWindowId:
                if (!ParseWindowId(value, &o.windowId)) bad = "bad window id: " + QuoteName(value);
                o.hasWindowId = true;
                break;
            case kRecord:
                record = true;
                o.recordDir = value;
                if (o.recordDir.empty()) bad = "--record needs a folder";
                break;
            case kFrames:
                if (!ParseLong(value, 1, 100000000, &o.frames))
                    bad = "bad frame count: " + QuoteName(value);
                hasFrames = true;
                break;
            case kFps: {
                if (value == nullptr) {
                    o.showFps = true;
                    break;
                }
                if (!ParseNumber(value, kMinFps, kMaxFps, &o.fps))
                    bad = "bad frame rate (want 0.01 to 1000): " + QuoteName(value);
                hasFps = true;
                break;
            }
            case kSeed: {
                errno = 0;
                char* end = nullptr;
                o.seed = std::strtoll(value, &end, 10);
                if (*value == '\0' || *end != '\0' || errno != 0)
                    bad = "bad seed: " + QuoteName(value);
                o.hasSeed = true;
                break;
            }
            case kImages:
                o.images = value;
                if (o.images.empty()) bad = "--images needs a folder";
                break;
            case kSize:
                if (!ParseSize(value, &o.width, &o.height))
                    bad = "bad size (want WxH): " + QuoteName(value);
                hasSize = true;
                break;
            case kDumpTargets:
                o.dumpTargets = true;
                break;
            case kVideo:
                o.video = value;
                if (o.video.empty()) bad = "--video needs a file name";
                hasVideo = true;
                break;
            case kCheck:
                check = true;
                o.checkFolder = value;
                break;
            case kHelp:
                help = true;
                break;
            case kVersion:
                version = true;
                break;
            case kHold: {
                double seconds = 0;
                // Above 0: a picture is held for some time.
                if (!ParseNumber(value, 0.0, kMaxSeconds, &seconds) || seconds <= 0.0)
                    bad = "bad picture time (want seconds above 0): " + QuoteName(value);
                o.tunables.holdSeconds = static_cast<float>(seconds);
                o.tuned = true;
                break;
            }
            case kFade: {
                double seconds = 0;
                // The fade divides by its length: not shorter than a tenth.
                if (!ParseNumber(value, 0.1, kMaxSeconds, &seconds))
                    bad = "bad fade time (want 0.1 seconds or more): " + QuoteName(value);
                o.tunables.fadeSeconds = static_cast<float>(seconds);
                o.tuned = true;
                break;
            }
            case kTrails: {
                long level = 0;
                if (!ParseLong(value, 0, 10, &level))
                    bad = "bad trail strength (want 0 to 10): " + QuoteName(value);
                o.tunables.motionBlurLevel = static_cast<int32_t>(level);
                o.tuned = true;
                break;
            }
            case kSpeed: {
                double scale = 0;
                if (!ParseNumber(value, 0.1, 10.0, &scale))
                    bad = "bad speed (want 0.1 to 10): " + QuoteName(value);
                o.tunables.speedScale = static_cast<float>(scale);
                o.tuned = true;
                break;
            }
            case kModule:
                o.module = value;
                if (o.module.empty()) bad = "--module needs a library";
                break;
            case kDisplay:
                o.display = value;
                if (o.display.empty()) bad = QuoteName(read.word) + " needs a display name";
                break;
            default:
                break;
        }
    }
    if (bad.empty() && (help || version)) {
        o.mode = help ? Mode::Help : Mode::Version;
        *options = o;
        return true;
    }

    // A window id, given or inherited from XScreenSaver, wins over root. The
    // inherited one only matters where a window is drawn at all.
    if (bad.empty() && !o.hasWindowId && !record && !check && envWindow != nullptr &&
        *envWindow != '\0') {
        if (!ParseWindowId(envWindow, &o.windowId))
            bad = "bad XSCREENSAVER_WINDOW: " + QuoteName(envWindow);
        o.hasWindowId = true;
    }
    if (o.hasWindowId) o.root = false;
    const bool hack = o.hasWindowId || o.root;

    if (bad.empty()) {
        if (record && check) {
            bad = "--record and --check do not go together";
        } else if (record) {
            o.mode = Mode::Record;
            if (!hasFrames) bad = "--record needs --frames N";
        } else if (check) {
            o.mode = Mode::Check;
        } else if (hack) {
            o.mode = Mode::Hack;
        } else {
            o.mode = Mode::Window;
        }
    }
    if (bad.empty() && !record) {
        if (hasFrames || hasFps || o.hasSeed || o.dumpTargets || hasVideo) {
            bad = "--frames, --fps N, --seed, --dump-targets and --video need --record";
        }
    }
    if (bad.empty() && (record || check) && o.showFps)
        bad = "--fps without a rate shows the frame rate, in window and hack mode";
    if (bad.empty() && check && o.tuned)
        bad = "--hold, --fade, --trails and --speed are for window, hack and record mode";
    if (bad.empty() && (record || check) && !o.module.empty())
        bad = "--module is for window and hack mode";
    if (bad.empty() && o.tuned && !o.module.empty())
        bad =
            "a module loaded with --module keeps its own tunables: --hold, --fade, --trails "
            "and --speed run the player's own copy";
    if (bad.empty() && (hack || check || record) && o.fullscreen)
        bad = "--fullscreen is for window mode";
    if (bad.empty() && (hack || check) && hasSize) bad = "--size is for window and record mode";
    if (bad.empty() && check && !o.images.empty()) bad = "--check takes its folder itself";
    if (bad.empty() && record && hack) bad = "--record does not draw into a window";

    if (!bad.empty()) {
        *error = bad;
        return false;
    }
    *options = o;
    return true;
}

}  // namespace tp::player
