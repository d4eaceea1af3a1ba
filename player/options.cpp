// Long options with one or two dashes, as XScreenSaver passes them
// ("-root", "-window-id 0x1a00004"), which getopt_long_only accepts as they stand.
#include "player/options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
};

const option kLongOptions[] = {
    {"fullscreen", no_argument, nullptr, kFullscreen},
    {"root", no_argument, nullptr, kRoot},
    {"window-id", required_argument, nullptr, kWindowId},
    {"record", required_argument, nullptr, kRecord},
    {"frames", required_argument, nullptr, kFrames},
    {"fps", required_argument, nullptr, kFps},
    {"seed", required_argument, nullptr, kSeed},
    {"images", required_argument, nullptr, kImages},
    {"size", required_argument, nullptr, kSize},
    {"dump-targets", no_argument, nullptr, kDumpTargets},
    {"video", required_argument, nullptr, kVideo},
    {"check", required_argument, nullptr, kCheck},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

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
           "  tidepool [--fullscreen] [--size WxH] [--images FOLDER]\n"
           "      watch in a window (Esc or q quits)\n"
           "  tidepool --root | --window-id ID [--images FOLDER]\n"
           "      XScreenSaver hack mode (also -root, -window-id, $XSCREENSAVER_WINDOW)\n"
           "  tidepool --record DIR --frames N [--fps F] [--seed S] [--images FOLDER]\n"
           "           [--size WxH] [--dump-targets] [--video FILE]\n"
           "      write frames offline to DIR/frame-00001.png ...\n"
           "  tidepool --check FOLDER\n"
           "      list the pictures the module would find, and whether each decodes\n";
}

bool ParseOptions(int argc, char** argv, const char* envWindow, Options* options,
                  std::string* error) {
    Options o;
    bool record = false, check = false, hasFrames = false, hasSize = false;
    bool hasFps = false, hasVideo = false;
    std::string bad;

    optind = 0;  // full reset, so that parsing can run more than once
    opterr = 0;
    int c;
    while ((c = getopt_long_only(argc, argv, ":", kLongOptions, nullptr)) != -1) {
        switch (c) {
            case kFullscreen:
                o.fullscreen = true;
                break;
            case kRoot:
                o.root = true;
                break;
            case kWindowId:
                if (!ParseWindowId(optarg, &o.windowId))
                    bad = "bad window id: " + std::string(optarg);
                o.hasWindowId = true;
                break;
            case kRecord:
                record = true;
                o.recordDir = optarg;
                if (o.recordDir.empty()) bad = "--record needs a folder";
                break;
            case kFrames:
                if (!ParseLong(optarg, 1, 100000000, &o.frames))
                    bad = "bad frame count: " + std::string(optarg);
                hasFrames = true;
                break;
            case kFps: {
                char* end = nullptr;
                o.fps = std::strtod(optarg, &end);
                // Written so that NaN fails too.
                if (*optarg == '\0' || *end != '\0' || !(o.fps >= kMinFps && o.fps <= kMaxFps)) {
                    bad = "bad frame rate (want 0.01 to 1000): " + std::string(optarg);
                }
                hasFps = true;
                break;
            }
            case kSeed: {
                errno = 0;
                char* end = nullptr;
                o.seed = std::strtoll(optarg, &end, 10);
                if (*optarg == '\0' || *end != '\0' || errno != 0)
                    bad = "bad seed: " + std::string(optarg);
                o.hasSeed = true;
                break;
            }
            case kImages:
                o.images = optarg;
                if (o.images.empty()) bad = "--images needs a folder";
                break;
            case kSize:
                if (!ParseSize(optarg, &o.width, &o.height))
                    bad = "bad size (want WxH): " + std::string(optarg);
                hasSize = true;
                break;
            case kDumpTargets:
                o.dumpTargets = true;
                break;
            case kVideo:
                o.video = optarg;
                if (o.video.empty()) bad = "--video needs a file name";
                hasVideo = true;
                break;
            case kCheck:
                check = true;
                o.checkFolder = optarg;
                break;
            case kHelp:
                o.mode = Mode::Help;
                break;
            case ':':
                bad = "missing value for " + std::string(argv[optind - 1]);
                break;
            default:
                bad = "unknown option: " + std::string(argv[optind - 1]);
                break;
        }
        if (!bad.empty()) break;
    }
    if (bad.empty() && optind < argc) bad = "unexpected argument: " + std::string(argv[optind]);
    if (bad.empty() && o.mode == Mode::Help) {
        *options = o;
        return true;
    }

    // A window id, given or inherited from XScreenSaver, wins over root. The
    // inherited one only matters where a window is drawn at all.
    if (bad.empty() && !o.hasWindowId && !record && !check && envWindow != nullptr &&
        *envWindow != '\0') {
        if (!ParseWindowId(envWindow, &o.windowId))
            bad = "bad XSCREENSAVER_WINDOW: " + std::string(envWindow);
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
            bad = "--frames, --fps, --seed, --dump-targets and --video need --record";
        }
    }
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
