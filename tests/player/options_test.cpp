#include "player/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tp::player {
namespace {

struct Parsed {
    bool ok;
    Options options;
    std::string error;
};

Parsed Parse(std::vector<std::string> args, const char* env = nullptr) {
    args.insert(args.begin(), "tidepool");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Parsed p{};
    p.ok = ParseOptions(static_cast<int>(args.size()), argv.data(), env, &p.options, &p.error);
    return p;
}

TEST(Options, ModesAndWindowIds) {
    struct Case {
        std::vector<std::string> args;
        const char* env;
        Mode mode;
        unsigned long windowId;  // 0: no window id
        bool root;
    };
    const Case cases[] = {
        {{}, nullptr, Mode::Window, 0, false},
        {{"--fullscreen"}, nullptr, Mode::Window, 0, false},
        {{"-root"}, nullptr, Mode::Hack, 0, true},
        {{"--root"}, nullptr, Mode::Hack, 0, true},
        {{"-window-id", "0x1a00004"}, nullptr, Mode::Hack, 0x1a00004, false},
        {{"--window-id", "27262980"}, nullptr, Mode::Hack, 27262980, false},
        {{"--window-id=0x10"}, nullptr, Mode::Hack, 0x10, false},
        // XScreenSaver runs "tidepool --root" with the window in the environment.
        {{"--root"}, "0x2c00007", Mode::Hack, 0x2c00007, false},
        {{}, "0x2c00007", Mode::Hack, 0x2c00007, false},
        // A window id wins over root, and the given one over the inherited one.
        {{"-root", "-window-id", "0x99"}, nullptr, Mode::Hack, 0x99, false},
        {{"--window-id", "0x99"}, "0x2c00007", Mode::Hack, 0x99, false},
        // Recording and checking ignore an inherited window.
        {{"--record", "out", "--frames", "3"}, "0x2c00007", Mode::Record, 0, false},
        {{"--check", "pics"}, "0x2c00007", Mode::Check, 0, false},
        {{"--help"}, nullptr, Mode::Help, 0, false},
    };
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.args);
        const Parsed p = Parse(c.args, c.env);
        ASSERT_TRUE(p.ok) << label << ": " << p.error;
        EXPECT_EQ(p.options.mode, c.mode) << label;
        EXPECT_EQ(p.options.hasWindowId, c.windowId != 0) << label;
        EXPECT_EQ(p.options.windowId, c.windowId) << label;
        EXPECT_EQ(p.options.root, c.root) << label;
    }
}

// Lines as other hacks' programs: entries write them, one dash or two.
TEST(Options, StandardHackOptionsFromOtherHacksLines) {
    struct Case {
        std::vector<std::string> args;
        Mode mode;
        bool root;
        bool showFps;
        const char* display;
    };
    const Case cases[] = {
        {{"-root", "-delay", "20000", "-fps"}, Mode::Hack, true, true, ""},
        {{"-fps", "-root"}, Mode::Hack, true, true, ""},
        {{"--root", "--delay=10000", "--visual=best", "--noinstall"}, Mode::Hack, true, false, ""},
        {{"-root", "-mono", "-install", "-pair", "-visual", "default"},
         Mode::Hack,
         true,
         false,
         ""},
        {{"-display", ":3", "-root"}, Mode::Hack, true, false, ":3"},
        {{"--display=:0.1", "--window-id", "0x77"}, Mode::Hack, false, false, ":0.1"},
        // -window is its own switch, never the start of -window-id.
        {{"-window"}, Mode::Window, false, false, ""},
        {{"-window", "-fps", "-delay", "0"}, Mode::Window, false, true, ""},
    };
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.args);
        const Parsed p = Parse(c.args);
        ASSERT_TRUE(p.ok) << label << ": " << p.error;
        EXPECT_EQ(p.options.mode, c.mode) << label;
        EXPECT_EQ(p.options.root, c.root) << label;
        EXPECT_EQ(p.options.showFps, c.showFps) << label;
        EXPECT_EQ(p.options.display, c.display) << label;
    }
    // A number after --fps is the record rate, not the display.
    const Parsed rate = Parse({"--record", "out", "--frames", "2", "-fps", "30"});
    ASSERT_TRUE(rate.ok) << rate.error;
    EXPECT_DOUBLE_EQ(rate.options.fps, 30.0);
    EXPECT_FALSE(rate.options.showFps);
    EXPECT_EQ(Parse({"--version"}).options.mode, Mode::Version);
}

TEST(Options, RecordSettings) {
    const Parsed p =
        Parse({"--record", "out", "--frames", "120", "--fps", "29.97", "--seed", "-5", "--images",
               "pics", "--size", "640x360", "--dump-targets", "--video", "clip.mp4"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.recordDir, "out");
    EXPECT_EQ(p.options.frames, 120);
    EXPECT_DOUBLE_EQ(p.options.fps, 29.97);
    EXPECT_TRUE(p.options.hasSeed);
    EXPECT_EQ(p.options.seed, -5);
    EXPECT_EQ(p.options.images, "pics");
    EXPECT_EQ(p.options.width, 640);
    EXPECT_EQ(p.options.height, 360);
    EXPECT_TRUE(p.options.dumpTargets);
    EXPECT_EQ(p.options.video, "clip.mp4");

    // The ends of the frame rate's range.
    for (const char* fps : {"0.01", "1000"}) {
        const Parsed edge = Parse({"--record", "out", "--frames", "1", "--fps", fps});
        EXPECT_TRUE(edge.ok) << fps << ": " << edge.error;
    }

    const Parsed d = Parse({"--record", "out", "--frames", "1"});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_DOUBLE_EQ(d.options.fps, 60.0);
    EXPECT_FALSE(d.options.hasSeed);
    EXPECT_EQ(d.options.width, 1280);
    EXPECT_EQ(d.options.height, 720);
}

TEST(Options, Refusals) {
    const std::vector<std::vector<std::string>> cases = {
        {"--record", "out"},                                   // no frame count
        {"--record", "out", "--frames", "0"},                  // not a count
        {"--record", "out", "--frames", "12x"},                //
        {"--record", "out", "--frames", "2", "--fps", "0"},    // not a rate
        {"--record", "out", "--frames", "2", "--fps", "nan"},  //
        {"--record", "out", "--frames", "2", "--fps", "1e-300"},
        {"--record", "out", "--frames", "2", "--fps", "0.0099"},
        {"--record", "out", "--frames", "2", "--fps", "1000.5"},
        {"--record", "out", "--frames", "2", "--fullscreen"},  // means nothing offline
        {"--check", "pics", "--fullscreen"},                   //
        {"--record", "out", "--frames", "2", "--seed", "1.5"},
        {"--record", "out", "--frames", "2", "--size", "640"},
        {"--record", "out", "--frames", "2", "--size", "0x10"},
        {"--record", "out", "--frames", "2", "--size", "99999x10"},
        {"--record", "out", "--frames", "2", "--window-id", "0x10"},
        {"--record", "out", "--frames", "2", "--check", "pics"},
        {"--frames", "2"},           // record settings without --record
        {"--video", "clip.mp4"},     //
        {"--window-id", "zork"},     // not a number
        {"--window-id", "0"},        //
        {"--window-id", "-3"},       //
        {"--root", "--fullscreen"},  // fullscreen is for the window
        {"--check", "pics", "--images", "other"},
        {"--bogus"},
        {"--frames"},  // missing value
        {"stray"},     // no positional arguments
        {"-"},         //
        // Whole names only: no abbreviation stands for a longer option.
        {"-win", "0x10"},
        {"--full"},
        {"-rec", "out", "--frames", "2"},
        {"--window=3"},  // a switch takes no value
        {"--root", "--delay"},
        {"--fps", "20"},                                // a rate without --record
        {"--record", "out", "--frames", "2", "--fps"},  // no display to show it on
        {"--record", "out", "--frames", "2", "--fps="},
        {"--check", "pics", "-fps"},
        {"--display="},
    };
    for (const auto& args : cases) {
        const Parsed p = Parse(args);
        EXPECT_FALSE(p.ok) << ::testing::PrintToString(args);
        EXPECT_FALSE(p.error.empty()) << ::testing::PrintToString(args);
    }
    EXPECT_FALSE(Parse({}, "not-a-window").ok);
}

}  // namespace
}  // namespace tp::player
