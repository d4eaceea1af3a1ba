#include "player/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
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

TEST(Options, TuningAndModule) {
    const Parsed p = Parse({"--hold", "2.5", "--fade", "0.1", "--trails", "0", "--speed", "10"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.options.tuned);
    EXPECT_FLOAT_EQ(p.options.tunables.holdSeconds, 2.5f);
    EXPECT_FLOAT_EQ(p.options.tunables.fadeSeconds, 0.1f);
    EXPECT_EQ(p.options.tunables.motionBlurLevel, 0);
    EXPECT_FLOAT_EQ(p.options.tunables.speedScale, 10.0f);
    // Untouched, the module's own defaults.
    const Parsed d = Parse({"-root", "--trails", "10"});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.options.tunables.motionBlurLevel, 10);
    EXPECT_FLOAT_EQ(d.options.tunables.holdSeconds, 20.0f);
    EXPECT_FLOAT_EQ(d.options.tunables.fadeSeconds, 5.0f);
    EXPECT_FLOAT_EQ(d.options.tunables.speedScale, 1.0f);
    EXPECT_TRUE(Parse({"--record", "o", "--frames", "1", "--speed", "0.1"}).ok);
    const Parsed m = Parse({"--window-id", "0x10", "--module", "/opt/libtidepool.so"});
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.options.module, "/opt/libtidepool.so");
    EXPECT_FALSE(m.options.tuned);
}

// Every setting the XScreenSaver dialog can pass, at its ends and its
// default, is an option hack mode takes.
TEST(Options, TheSettingsFileOnlyPassesOptionsHackModeTakes) {
    std::ifstream file(TIDEPOOL_PLAYER_XML);
    const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(xml.empty());
    const auto attribute = [](const std::string& element, const std::string& name) {
        const std::regex pattern("\\s" + name + "=\"([^\"]*)\"");
        std::smatch m;
        return std::regex_search(element, m, pattern) ? m[1].str() : std::string();
    };
    const std::regex elementPattern("<(command|file|number|boolean)\\b[^>]*>");
    int settings = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), elementPattern);
         it != std::sregex_iterator(); ++it) {
        const std::string element = it->str();
        std::vector<std::string> values = {"pics"};
        if (element.rfind("<number", 0) == 0)
            values = {attribute(element, "low"), attribute(element, "high"),
                      attribute(element, "default")};
        std::string arg = attribute(element, "arg");
        if (arg.empty()) arg = attribute(element, "arg-set");
        ASSERT_FALSE(arg.empty()) << element;
        for (const std::string& value : values) {
            std::string line = arg;
            if (const size_t at = line.find('%'); at != std::string::npos)
                line.replace(at, 1, value);
            std::vector<std::string> args = {"--root"};
            std::istringstream words(line);
            for (std::string w; words >> w;) args.push_back(w);
            const Parsed p = Parse(args);
            EXPECT_TRUE(p.ok) << line << ": " << p.error;
            EXPECT_EQ(p.options.mode, Mode::Hack) << line;
        }
        ++settings;
    }
    EXPECT_GE(settings, 7);  // command, folder, four sliders, frame rate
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
        {"--hold", "0"},  // the tuning ranges
        {"--hold", "-1"},
        {"--hold", "inf"},
        {"--fade", "0.09"},
        {"--fade", "nan"},
        {"--trails", "11"},
        {"--trails", "-1"},
        {"--trails", "7.5"},
        {"--speed", "0.09"},
        {"--speed", "10.5"},
        {"--check", "pics", "--hold", "3"},     // nothing to tune in a check
        {"--module", "lib.so", "--hold", "3"},  // a loaded module keeps its own
        {"--record", "o", "--frames", "1", "--module", "lib.so"},
        {"--module="},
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
