/*
 * Checks how the player's command line is read, and that the texts describing it agree with the
 * reader. Most tests hand a list of words to Parse, which builds an argv, calls ParseOptions and
 * returns the outcome for comparison with a table of cases. Others walk OptionRows, the table
 * behind the options, and hold its ranges, the usage text, the guide and the manual page against
 * it, while two read XScreenSaver's settings XML and feed its arguments back through Parse. The
 * last two run the player itself and read its output from a temporary folder. The tests share no
 * state, so their order does not matter.
 */
#include "player/options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "player/option_table.h"
#include "tests/player/process.h"

namespace tp::player {
namespace {

// What one parse gave. The error text is compared where a refusal is expected, and options are
// read where ok is true, so most tests assert ok before looking at them.
struct Parsed {
    bool ok;
    Options options;
    std::string error;
};

// Runs ParseOptions as main would, with the program's name put in front. The env argument stands
// for XSCREENSAVER_WINDOW, and null means the variable is not there. The words are taken by value
// because they are changed here and the parser gets writable pointers into them.
Parsed Parse(std::vector<std::string> args, const char* env = nullptr) {
    args.insert(args.begin(), "tidepool");
    std::vector<char*> argv;
    // The pointers are taken after the insert above, which may move the strings. From here to the
    // call args must not grow or shrink, or argv would dangle.
    for (std::string& a : args) argv.push_back(a.data());
    // An argv ends with a null pointer that its count leaves out: for {"--root"} the parser gets a
    // count of 2 and three pointers.
    argv.push_back(nullptr);
    Parsed p{};
    p.ok = ParseOptions(static_cast<int>(args.size()), argv.data(), env, &p.options, &p.error);
    return p;
}

// Which mode a line leads to, and which window it names, with and without a window inherited from
// the environment.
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
        // Decimal, never octal, whatever zeros lead.
        {{"-window-id", "010"}, nullptr, Mode::Hack, 10, false},
        {{"-window-id", "0X1F"}, nullptr, Mode::Hack, 0x1f, false},
        {{}, "010", Mode::Hack, 10, false},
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
    // The label prints the arguments, so a failure in the loop names its row.
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.args);
        const Parsed p = Parse(c.args, c.env);
        // An assert, not an expect: the fields below mean nothing after a refusal. It ends the
        // whole test, so later rows do not run.
        ASSERT_TRUE(p.ok) << label << ": " << p.error;
        EXPECT_EQ(p.options.mode, c.mode) << label;
        // Zero can stand for "no window id" in the table because the parser refuses 0 as an id;
        // Refusals holds that.
        EXPECT_EQ(p.options.hasWindowId, c.windowId != 0) << label;
        EXPECT_EQ(p.options.windowId, c.windowId) << label;
        // In the rows where a window id wins, root must come back false even though --root was
        // given, so code that reads the options finds one target and not two.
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
    // The value of -fps is optional, so the word after it decides. In "-fps -root" and "-fps
    // -delay 0" the next word is an option, and -fps stays the switch that shows the frame rate.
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
    // With 30 behind it, the same name sets fps and must leave showFps alone. The two meanings are
    // separate entries in the usage, one for window and hack mode and one for record mode.
    ASSERT_TRUE(rate.ok) << rate.error;
    EXPECT_DOUBLE_EQ(rate.options.fps, 30.0);
    EXPECT_FALSE(rate.options.showFps);
    EXPECT_EQ(Parse({"--version"}).options.mode, Mode::Version);
    // -delay, in microseconds, caps the frame rate.
    EXPECT_EQ(Parse({"-root", "-delay", "20000"}).options.delayUs, 20000);
    // Without -delay the cap is 0, which the usage explains as no limit but the display's.
    EXPECT_EQ(Parse({"-root"}).options.delayUs, 0);
}

// The list edits are actions of their own, with nothing beside them.
TEST(Options, XScreenSaverListActions) {
    EXPECT_EQ(Parse({"--add-to-xscreensaver"}).options.mode, Mode::AddToXScreenSaver);
    EXPECT_EQ(Parse({"-remove-from-xscreensaver"}).options.mode, Mode::RemoveFromXScreenSaver);
    // XScreenSaver's window, inherited, does not make it a hack.
    EXPECT_EQ(Parse({"--add-to-xscreensaver"}, "0x2c00007").options.mode, Mode::AddToXScreenSaver);
    // The error text alone is compared here, which is enough: a line that was accepted would not
    // carry this message.
    EXPECT_EQ(Parse({"--add-to-xscreensaver", "--root"}).error,
              "--add-to-xscreensaver takes no other option");
    // The clash of the two actions has to be noticed before the general rule that neither takes
    // another option, or the user would get the less exact message.
    EXPECT_EQ(Parse({"--add-to-xscreensaver", "--remove-from-xscreensaver"}).error,
              "--add-to-xscreensaver and --remove-from-xscreensaver do not go together");
}

// The four tunables reach their fields, and the tuned flag tells a line that sets some from one
// that leaves them alone.
TEST(Options, TuningAndModule) {
    const Parsed p = Parse({"--hold", "2.5", "--fade", "0.1", "--trails", "0", "--speed", "10"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.options.tuned);
    // These fields are floats, and a value such as 0.1 has no exact float, so they are compared
    // within a few units in the last place.
    EXPECT_FLOAT_EQ(p.options.tunables.holdSeconds, 2.5f);
    EXPECT_FLOAT_EQ(p.options.tunables.fadeSeconds, 0.1f);
    EXPECT_EQ(p.options.tunables.motionBlurLevel, 0);
    EXPECT_FLOAT_EQ(p.options.tunables.speedScale, 10.0f);
    // Untouched, the module's own defaults.
    const Parsed d = Parse({"-root", "--trails", "10"});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.options.tunables.motionBlurLevel, 10);
    // Setting one tunable must not disturb the others: with --trails alone, the hold stays 20
    // seconds, the fade 5 and the speed 1.
    EXPECT_FLOAT_EQ(d.options.tunables.holdSeconds, 20.0f);
    EXPECT_FLOAT_EQ(d.options.tunables.fadeSeconds, 5.0f);
    EXPECT_FLOAT_EQ(d.options.tunables.speedScale, 1.0f);
    EXPECT_TRUE(Parse({"--record", "o", "--frames", "1", "--speed", "0.1"}).ok);
    const Parsed m = Parse({"--window-id", "0x10", "--module", "/opt/libtidepool.so"});
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.options.module, "/opt/libtidepool.so");
    // A module on its own must leave tuned false. Given together with --hold or another tunable it
    // is refused, as Refusals shows.
    EXPECT_FALSE(m.options.tuned);
}

// The value of name="..." in an XML element, empty when it has none.
std::string Attribute(const std::string& element, const std::string& name) {
    // The equals sign and quote belong to the key, so a search for arg does not stop at
    // arg-set="...".
    const std::string key = name + "=\"";
    for (size_t at = element.find(key); at != std::string::npos; at = element.find(key, at + 1)) {
        // A name has to follow white space, otherwise label would be found inside _label="...". A
        // rejected hit sends the search on from the next character.
        if (at == 0 || !std::isspace(static_cast<unsigned char>(element[at - 1]))) continue;
        const size_t begin = at + key.size();
        const size_t close = element.find('"', begin);
        // The value runs up to the next double quote. If there is none the hit is dropped, and the
        // search goes on.
        if (close != std::string::npos) return element.substr(begin, close - begin);
    }
    // A missing attribute and one with an empty value look the same to the caller, so a test that
    // needs a value must check for empty itself.
    return {};
}

// The settings file's elements that pass options: <command>, <file>, <number>,
// <boolean> and a menu's <option>s.
std::vector<std::string> OptionElements(const std::string& xml) {
    std::vector<std::string> elements;
    // A plain scan, not an XML parser: an element is the text from a '<' to the next '>', so an
    // attribute's value must not hold a '>'. Going on from at + 1 rather than from a closing tag
    // finds the options nested inside a menu.
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        const size_t end = xml.find('>', at);
        // With no '>' after this point no later '<' can be closed either, so the scan is over.
        if (end == std::string::npos) break;
        const std::string element = xml.substr(at, end - at + 1);
        for (const char* tag : {"<command", "<file", "<number", "<boolean", "<option"}) {
            const size_t n = std::strlen(tag);
            // White space must follow the tag's name, so a longer name that starts the same way is
            // not taken. Reading element[n] stays in bounds: once the tag has matched, at least
            // the closing '>' is left.
            if (element.compare(0, n, tag) == 0 &&
                std::isspace(static_cast<unsigned char>(element[n])))
                elements.push_back(element);
        }
    }
    return elements;
}

// Every setting the XScreenSaver dialog can pass, at its ends and its
// default, is an option hack mode takes.
TEST(Options, TheSettingsFileOnlyPassesOptionsHackModeTakes) {
    std::ifstream file(TIDEPOOL_PLAYER_XML);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also reads as empty, so this catches a wrong path as well.
    ASSERT_FALSE(xml.empty());
    int settings = 0;
    for (const std::string& element : OptionElements(xml)) {
        std::vector<std::string> values = {"pics"};
        if (element.rfind("<number", 0) == 0)
            values = {Attribute(element, "low"), Attribute(element, "high"),
                      Attribute(element, "default")};
        // Elements carry their argument under different names, and the first one that is not empty
        // is tried: arg, then arg-set, then arg-unset.
        std::string arg = Attribute(element, "arg");
        if (arg.empty()) arg = Attribute(element, "arg-set");
        if (arg.empty()) arg = Attribute(element, "arg-unset");
        // A menu's entry without an argument is the program's default.
        if (arg.empty() && element.rfind("<option", 0) == 0) continue;
        ASSERT_FALSE(arg.empty()) << element;
        for (const std::string& value : values) {
            // A number element that lacks its low, high or default stops the test here, rather
            // than passing an option with its value missing.
            ASSERT_FALSE(value.empty()) << element;
            std::string line = arg;
            // Puts the value where the '%' stands, as the dialog does: "-delay %" with the value 0
            // becomes "-delay 0".
            if (const size_t at = line.find('%'); at != std::string::npos)
                line.replace(at, 1, value);
            std::vector<std::string> args = {"--root"};
            std::istringstream words(line);
            // Split at white space, so "-delay 0" reaches the parser as two words. There is no
            // shell quoting, and a value with a space in it would come apart.
            for (std::string w; words >> w;) args.push_back(w);
            const Parsed p = Parse(args);
            EXPECT_TRUE(p.ok) << line << ": " << p.error;
            // Being accepted is not enough: a setting that led to another mode would keep the
            // saver from drawing in XScreenSaver's window.
            EXPECT_EQ(p.options.mode, Mode::Hack) << line;
        }
        ++settings;
    }
    // command, frame rate, four sliders, two detail entries, proportions,
    // frame-rate display
    EXPECT_GE(settings, 10);
}

// As the bundled hacks' files have it: XScreenSaver's own image folder
// choice, a Frame rate slider of -delay whose default is the program's, and
// a description that ends naming who wrote it and when.
TEST(Options, TheSettingsFileFollowsXScreenSaversConventions) {
    std::ifstream file(TIDEPOOL_PLAYER_XML);
    const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("<xscreensaver-image />"), std::string::npos);
    EXPECT_EQ(xml.find("<file"), std::string::npos) << "a folder field of our own";
    bool delay = false;
    for (const std::string& element : OptionElements(xml)) {
        if (Attribute(element, "id") != "delay") continue;
        delay = true;
        EXPECT_EQ(Attribute(element, "arg"), "-delay %");
        EXPECT_EQ(Attribute(element, "_label"), "Frame rate");
        EXPECT_EQ(Attribute(element, "convert"), "invert");
        // A text that is not a number makes stol throw, which fails the test too. The comparison
        // keeps the slider's default and the parser's default from drifting apart.
        EXPECT_EQ(std::stol(Attribute(element, "default")), Options{}.delayUs);
    }
    // The checks in the loop run for an element with this id and for no other, so without the flag
    // a missing slider would go unnoticed.
    EXPECT_TRUE(delay) << "no Frame rate slider";
    // The newlines at both ends make the credit a line of its own.
    const std::string credit = "\nWritten by the Tidepool developers; 2026.\n";
    const size_t at = xml.find(credit);
    // Asserted because the position is used in the sum below.
    ASSERT_NE(at, std::string::npos);
    const size_t after = xml.find_first_not_of(" \n", at + credit.size());
    // 15 is the length of "</_description>". With nothing but spaces and newlines allowed in
    // between, any text added after the credit fails here.
    EXPECT_EQ(xml.compare(after, 15, "</_description>"), 0) << "the credit is not the last line";
}

TEST(Options, RecordSettings) {
    const Parsed p =
        Parse({"--record", "out", "--frames", "120", "--fps", "29.97", "--seed", "-5", "--images",
               "pics", "--size", "640x360", "--dump-targets", "--video", "clip.mp4", "--upright"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.recordDir, "out");
    EXPECT_EQ(p.options.frames, 120);
    EXPECT_DOUBLE_EQ(p.options.fps, 29.97);
    EXPECT_TRUE(p.options.hasSeed);
    // A required value is the next word even when it starts with a dash, so -5 is the seed and not
    // an unknown option.
    EXPECT_EQ(p.options.seed, -5);
    EXPECT_EQ(p.options.images, "pics");
    EXPECT_EQ(p.options.width, 640);
    EXPECT_EQ(p.options.height, 360);
    EXPECT_TRUE(p.options.dumpTargets);
    EXPECT_EQ(p.options.video, "clip.mp4");
    EXPECT_TRUE(p.options.upright);

    // The ends of the frame rate's range.
    for (const char* fps : {"0.01", "1000"}) {
        // Both ends belong to the range; the values just outside, 0.0099 and 1000.01, are among
        // the refusals.
        const Parsed edge = Parse({"--record", "out", "--frames", "1", "--fps", fps});
        EXPECT_TRUE(edge.ok) << fps << ": " << edge.error;
    }

    // --frame and --slot pass here because record mode's own detail is classic; with auto or full
    // they are refused.
    const Parsed f = Parse({"--record", "out", "--frames", "1", "--frame", "1920x1080", "--slot",
                            "1024", "--threads", "7"});
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.options.frameWidth, 1920);
    EXPECT_EQ(f.options.frameHeight, 1080);
    EXPECT_EQ(f.options.slotSize, 1024);
    EXPECT_EQ(f.options.frameThreads, 7);
    EXPECT_FALSE(f.options.sizeGiven);  // so the view is the frame

    // The shortest line record mode takes, so the values below are the defaults.
    const Parsed d = Parse({"--record", "out", "--frames", "1"});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.options.frameWidth, 0);  // the module's targets
    EXPECT_EQ(d.options.slotSize, 256);
    EXPECT_EQ(d.options.frameThreads, 0);
    EXPECT_DOUBLE_EQ(d.options.fps, 60.0);
    // A flag of its own is needed because 0 is a seed like another and could not also mean "none
    // given".
    EXPECT_FALSE(d.options.hasSeed);
    EXPECT_FALSE(d.options.upright);  // the module's look
    EXPECT_EQ(d.options.width, 1280);
    EXPECT_EQ(d.options.height, 720);
}

// Each refusal with the message the user reads: options in a mode that does
// not take them, values the reader does not take, ranges one step past
// their ends, and the reader's own edges.
TEST(Options, Refusals) {
    // A complete record line. What a case adds to it is then the sole reason for the refusal, not
    // a missing --frames.
    const std::vector<std::string> rec = {"--record", "out", "--frames", "2"};
    // The added words come last, so a case may repeat an option: {"--frames", "0"} follows a good
    // "--frames 2" and is still refused.
    const auto inRecord = [&](std::vector<std::string> more) {
        std::vector<std::string> args = rec;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // Messages are compared whole, quoting included: a plain word stands bare, while an empty one
    // or one with a space is put in single quotes, as ' 3' is. An option in the wrong mode is
    // named as the table has it, so -root is reported as --root, but a clash of modes repeats what
    // was typed, as in "--check and -record".
    const Case cases[] = {
        // Modes: an option given where it means nothing, and a mode without
        // what it needs.
        {{"--record", "out"}, "--record needs --frames N"},
        {inRecord({"--fullscreen"}), "--fullscreen is for window mode"},
        {{"--check", "pics", "--fullscreen"}, "--fullscreen is for window mode"},
        {{"--root", "--fullscreen"}, "--fullscreen is for window mode"},
        {{"--root", "--size", "64x64"}, "--size WxH is for window and record mode"},
        {inRecord({"--window-id", "0x10"}), "--window-id ID is for hack mode"},
        {inRecord({"-root"}), "--root is for hack mode"},
        {inRecord({"--check", "pics"}), "--record and --check do not go together"},
        {{"--check", "pics", "-record", "out"}, "--check and -record do not go together"},
        {{"--frames", "2"}, "--frames N is for record mode"},
        {{"--video", "clip.mp4"}, "--video FILE is for record mode"},
        {{"--root", "--seed", "3"}, "--seed S is for record mode"},
        {{"--dump-targets"}, "--dump-targets is for record mode"},
        {{"--fps", "20"}, "--fps F is for record mode"},
        {inRecord({"--fps"}), "--fps without a frame rate is for window and hack mode"},
        {{"--check", "pics", "-fps"}, "--fps without a frame rate is for window and hack mode"},
        {{"--check", "pics", "--images", "other"},
         "--images FOLDER is for window, hack and record mode"},
        {{"--check", "pics", "--hold", "3"}, "--hold S is for window, hack and record mode"},
        {{"--check", "pics", "--stats"}, "--stats is for window, hack and record mode"},
        {inRecord({"--module", "lib.so"}), "--module LIB is for window and hack mode"},
        {{"--module", "lib.so", "--hold", "3"},
         "a module loaded with --module keeps its own tunables and look: --hold, --fade, "
         "--trails, --speed, --fit and --detail run the player's own copy"},
        {{"--module", "lib.so", "--fit", "crop"},
         "a module loaded with --module keeps its own tunables and look: --hold, --fade, "
         "--trails, --speed, --fit and --detail run the player's own copy"},
        {{"--check", "pics", "--fit", "crop"},
         "--fit crop|squeeze is for window, hack and record mode"},
        {{"--fit", "Crop"}, "bad fit (want crop or squeeze): Crop"},
        {{"--fit", ""}, "bad fit (want crop or squeeze): ''"},
        {{"--detail", "high"}, "bad detail (want auto, full or classic): high"},
        {inRecord({"--detail", "full", "--frame", "640x360"}),
         "--detail auto and full size the frame and the pictures from the view: they do not go "
         "with --frame or --slot"},
        {inRecord({"--slot", "512", "--detail", "auto"}),
         "--detail auto and full size the frame and the pictures from the view: they do not go "
         "with --frame or --slot"},
        {{"--detail=auto2"}, "bad detail (want auto, full or classic): auto2"},
        // Values.
        {inRecord({"--frames", "0"}), "bad frame count (want 1 to 100000000): 0"},
        {inRecord({"--frames", "100000001"}), "bad frame count (want 1 to 100000000): 100000001"},
        {inRecord({"--frames", "12x"}), "bad frame count (want 1 to 100000000): 12x"},
        {inRecord({"--frames", "1e3"}), "bad frame count (want 1 to 100000000): 1e3"},
        {inRecord({"--fps", "0"}), "bad frame rate (want 0.01 to 1000): 0"},
        {inRecord({"--fps", "0.0099"}), "bad frame rate (want 0.01 to 1000): 0.0099"},
        {inRecord({"--fps", "1000.01"}), "bad frame rate (want 0.01 to 1000): 1000.01"},
        {inRecord({"--fps", "1e-300"}), "bad frame rate (want 0.01 to 1000): 1e-300"},
        {inRecord({"--fps", "nan"}), "bad frame rate (want 0.01 to 1000): nan"},
        {inRecord({"--fps", "inf"}), "bad frame rate (want 0.01 to 1000): inf"},
        {inRecord({"--fps", "-1"}), "bad frame rate (want 0.01 to 1000): -1"},
        {inRecord({"--fps", ""}), "bad frame rate (want 0.01 to 1000): ''"},
        {inRecord({"--fps="}), "bad frame rate (want 0.01 to 1000): ''"},
        // One grammar of numbers: decimal only, nothing around it.
        {inRecord({"--fps", "0x10"}), "bad frame rate (want 0.01 to 1000): 0x10"},
        {{"--speed", "0x1p0"}, "bad speed (want 0.1 to 10): 0x1p0"},
        {{"--hold", " 3"}, "bad picture time (want above 0, up to 86400 seconds): ' 3'"},
        {{"--hold", "3 "}, "bad picture time (want above 0, up to 86400 seconds): '3 '"},
        {{"--trails", " 3"}, "bad trail strength (want 0 to 10): ' 3'"},
        {{"--window-id", " 0x10"}, "bad window id: ' 0x10'"},
        {{"--window-id", "16 "}, "bad window id: '16 '"},
        {inRecord({"--seed", "1.5"}), "bad seed (want a whole number): 1.5"},
        {inRecord({"--seed", "99999999999999999999"}),
         "bad seed (want a whole number): 99999999999999999999"},
        {inRecord({"--seed", ""}), "bad seed (want a whole number): ''"},
        // A float's rounding is what is stored, and what the range sees.
        {{"--hold", "1e-50"}, "bad picture time (want above 0, up to 86400 seconds): 1e-50"},
        {{"--hold", "0"}, "bad picture time (want above 0, up to 86400 seconds): 0"},
        {{"--hold", "-1"}, "bad picture time (want above 0, up to 86400 seconds): -1"},
        {{"--hold", "inf"}, "bad picture time (want above 0, up to 86400 seconds): inf"},
        {{"--fade", "0.09"}, "bad fade time (want 0.1 to 86400 seconds): 0.09"},
        {{"--fade", "nan"}, "bad fade time (want 0.1 to 86400 seconds): nan"},
        {{"--trails", "11"}, "bad trail strength (want 0 to 10): 11"},
        {{"--trails", "-1"}, "bad trail strength (want 0 to 10): -1"},
        {{"--trails", "7.5"}, "bad trail strength (want 0 to 10): 7.5"},
        {{"--speed", "0.09"}, "bad speed (want 0.1 to 10): 0.09"},
        {{"--speed", "10.5"}, "bad speed (want 0.1 to 10): 10.5"},
        {inRecord({"--size", "640"}), "bad size (want WxH, each side 1 to 16384): 640"},
        {inRecord({"--size", "0x10"}), "bad size (want WxH, each side 1 to 16384): 0x10"},
        {inRecord({"--size", "99999x10"}), "bad size (want WxH, each side 1 to 16384): 99999x10"},
        {{"--window-id", "zork"}, "bad window id: zork"},
        {{"--window-id", "0"}, "bad window id: 0"},
        {{"--window-id", "0x"}, "bad window id: 0x"},
        {{"--window-id", "-3"}, "bad window id: -3"},
        {{"--record", "", "--frames", "1"}, "--record needs a folder"},
        {{"--check", ""}, "--check needs a folder"},
        {{"--images="}, "--images needs a folder"},
        {inRecord({"--video="}), "--video needs a file name"},
        {{"--module="}, "--module needs a library"},
        {{"-display="}, "-display needs a display name"},
        // The reader: whole names only, no stray words.
        {{"--bogus"}, "unknown option: --bogus"},
        {{"-win", "0x10"}, "unknown option: -win"},
        {{"--full"}, "unknown option: --full"},
        {{"-rec", "out", "--frames", "2"}, "unknown option: -rec"},
        {{"--frames"}, "missing value for --frames"},
        {{"--root", "--delay"}, "missing value for --delay"},
        {{"stray"}, "unexpected argument: stray"},
        {{"-"}, "unexpected argument: -"},
        {{"--window=3"}, "--window takes no value"},
        {{"-fps", "-bogus"}, "unknown option: -bogus"},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.ok) << ::testing::PrintToString(c.args);
        EXPECT_EQ(p.error, c.error) << ::testing::PrintToString(c.args);
    }
    // A bad inherited window is blamed on the variable and not on --window-id, which the user did
    // not type. The value is quoted by the same rule as above.
    EXPECT_EQ(Parse({}, "not-a-window").error, "bad XSCREENSAVER_WINDOW: not-a-window");
    EXPECT_EQ(Parse({}, "0x 10").error, "bad XSCREENSAVER_WINDOW: '0x 10'");
}

// The arguments that put the parser in the first mode of modes.
std::vector<std::string> EnterFirstMode(unsigned modes) {
    // The bits are tried in the order window, hack, record, check. Window mode needs no arguments,
    // hence the empty list.
    if ((modes & kInWindow) != 0) return {};
    if ((modes & kInHack) != 0) return {"--root"};
    // Record mode is refused without --frames, so the count has to come along. When the option
    // under test is frames itself, it is given twice and the later value is the one tested.
    if ((modes & kInRecord) != 0) return {"--record", "out", "--frames", "1"};
    return {"--check", "pics"};
}

// Writes a number with as many significant digits as the caller needs to get the same value back:
// 9 are enough for a float, 17 for a double.
std::string Number(double value, int digits) {
    // The longest text for 17 digits, with sign, point and exponent, is about 24 characters, so 40
    // leaves room.
    char text[40];
    std::snprintf(text, sizeof(text), "%.*g", digits, value);
    return text;
}

// The look's defaults: the pictures in proportion at the view's detail
// where a user watches, the module's look where a recording is compared
// with a host or the module's own catalogue is asked for.
TEST(Options, TheLookFollowsTheMode) {
    struct Case {
        std::vector<std::string> args;
        bool crop;
        Detail detail;
    };
    const Case cases[] = {
        {{}, true, Detail::Auto},
        {{"--root"}, true, Detail::Auto},
        {{"--record", "out", "--frames", "2"}, false, Detail::Classic},
        {{"--flat"}, false, Detail::Classic},
        {{"--fit", "squeeze"}, false, Detail::Auto},
        {{"--root", "--detail", "full"}, true, Detail::Full},
        {{"--detail", "classic"}, true, Detail::Classic},
        {{"--record", "out", "--frames", "2", "--fit", "crop", "--detail", "auto"},
         true,
         Detail::Auto},
        {{"--flat", "--fit=crop"}, true, Detail::Classic},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        ASSERT_TRUE(p.ok) << ::testing::PrintToString(c.args) << ": " << p.error;
        // Asked through FitsByCrop and DetailOf, since the answer for an option that was not given
        // depends on the mode and on --flat.
        EXPECT_EQ(FitsByCrop(p.options), c.crop) << ::testing::PrintToString(c.args);
        EXPECT_EQ(DetailOf(p.options), c.detail) << ::testing::PrintToString(c.args);
    }
}

// Every range of the table, at its two ends and one step past each (the
// next value the field can hold), is taken or refused as the usage says.
TEST(Options, EveryRangeAtItsEndsAndOneStepPast) {
    int ranges = 0;
    for (const OptionRow& row : OptionRows()) {
        // Rows without limits, and kinds that are not numbers or sizes, have no ends to test.
        if (row.range.any || (row.kind != ValueKind::Integer && row.kind != ValueKind::Real &&
                              row.kind != ValueKind::Size))
            continue;
        ++ranges;
        const double low = row.range.low, high = row.range.high;
        std::vector<std::pair<std::string, bool>> values;  // value, taken
        // A field stored as a float must be stepped in floats. The next double above 10 would
        // round back to 10 when stored and be accepted, while the next float, about 10.000001, is
        // really outside.
        if (row.kind == ValueKind::Real && row.asFloat) {
            const float lowF = static_cast<float>(low), highF = static_cast<float>(high);
            const float below = std::nextafter(lowF, -INFINITY);
            // An open low end swaps the roles of the first pair. For a range above 0, the smallest
            // float above zero, about 1.4e-45, is taken and 0 itself refused; for a closed one,
            // the end is taken and the float below it refused.
            values = {{Number(row.range.lowOpen ? std::nextafter(lowF, INFINITY) : lowF, 9), true},
                      {Number(row.range.lowOpen ? lowF : below, 9), false},
                      {Number(highF, 9), true},
                      {Number(std::nextafter(highF, INFINITY), 9), false}};
        } else if (row.kind == ValueKind::Real) {
            // The same four values for a field kept as a double, with neighbours one double apart
            // and 17 digits to tell them from the end itself.
            values = {{Number(row.range.lowOpen ? std::nextafter(low, INFINITY) : low, 17), true},
                      {Number(row.range.lowOpen ? low : std::nextafter(low, -INFINITY), 17), false},
                      {Number(high, 17), true},
                      {Number(std::nextafter(high, INFINITY), 17), false}};
        } else {
            // Whole numbers step by one: for 1 to 100000000, the values are 1, 0, 100000000 and
            // 100000001. The 17 digits also keep %g from writing 1e+08, a form the whole-number
            // reader refuses.
            values = {{Number(low, 17), true},
                      {Number(low - 1, 17), false},
                      {Number(high, 17), true},
                      {Number(high + 1, 17), false}};
        }
        for (const auto& [value, taken] : values) {
            std::vector<std::string> args = EnterFirstMode(row.modes);
            args.push_back(std::string("--") + row.name);
            // A size uses the value for both sides, so a range of 1 to 16384 gives 1x1, 0x0,
            // 16384x16384 and 16385x16385.
            args.push_back(row.kind == ValueKind::Size ? value + "x" + value : value);
            const Parsed p = Parse(args);
            const std::string label = ::testing::PrintToString(args);
            EXPECT_EQ(p.ok, taken) << label << ": " << p.error;
            if (!taken) {
                // Searching backwards from position 0 can match at the start alone, so this tests
                // a prefix. It shows that the range caused the refusal, and not the mode or the
                // option's name.
                EXPECT_EQ(p.error.rfind("bad " + std::string(row.what) + " (want ", 0), 0u)
                    << label << ": " << p.error;
            }
        }
    }
    // Fails if the filter above let no row through, when the loop would have checked nothing.
    EXPECT_GT(ranges, 0);
}

// The usage comes from the same table: each option's line carries the
// modes that take it and its range; the mode lines say how to enter them.
TEST(Options, UsageIsTheTable) {
    const std::string usage = UsageText();
    // Where a text wraps, the piece spans the line break and the spaces after it, so the column
    // where the text goes on is checked too. A dot in the four mode columns means that mode does
    // not take the option.
    for (const char* line : {
             "  record  --record DIR --frames N: ",
             "  hack    --root | --window-id ID: ",
             "  check   --check FOLDER: ",
             "  --fullscreen      W . . .  ",
             "  --size WxH        W . R .  the view's size (a window's first size), WxH, each\n"
             "                             side 1 to 16384 (default 1280x720)\n",
             "  --fps             W H . .  ",
             "  --fps F           . . R .  frames a second, 0.01 to 1000 (default 60)\n",
             "  --hold S          W H R .  picture time, above 0, up to 86400 seconds\n"
             "                             (default 20)\n",
             "  --trails N        W H R .  trail strength, 0 to 10 (default 7)\n",
             "  --check FOLDER    . . . C  ",
             "  --display D       W H R C  ",
             "  --delay N         W H . .  least time between frames, a cap on the frame rate\n"
             "                             (0: none but the display's), 0 to 10000000\n"
             "                             microseconds (default 0)\n",
             "on their own:\n",
             "  --help                      say this\n",
             "accepted and ignored, as in other hacks' lines: -window -mono -install\n"
             "-noinstall -visual V -pair\n",
         }) {
        EXPECT_NE(usage.find(line), std::string::npos) << line << "\nin:\n" << usage;
    }
    // Every option of the table has its line, and every line fits a terminal.
    for (const OptionRow& row : OptionRows()) {
        // One dash is enough for the search, as it is also found inside the two-dash form.
        EXPECT_NE(usage.find(std::string("-") + row.name), std::string::npos) << row.name;
    }
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) {
        // 79 keeps the last column of an 80-column terminal free, where some would wrap.
        EXPECT_LE(line.size(), 79u) << line;
        // The test for empty comes first because back() must not be called on an empty string.
        EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
    }
}

// Gives the whole file, or an empty string when it cannot be opened, so callers check for empty
// before they search it.
std::string ReadText(const char* path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Whether text holds word where it does not go on as a longer name
// ("-window" is not in "-window-id").
bool HasName(const std::string& text, const std::string& word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        // The end of the text counts as a space, so a name that closes the file is found.
        const char next = at + word.size() < text.size() ? text[at + word.size()] : ' ';
        // The backslash is for the manual, where a longer name goes on with an escaped dash:
        // \-\-window in front of \-id must not count. A font escape right after the name is turned
        // down in the same way, so the page needs one mention followed by something else.
        if (!std::isalnum(static_cast<unsigned char>(next)) && next != '-' && next != '\\')
            return true;
    }
    return false;
}

// An option the table gains is one the user looks up: the player's guide
// and the manual page name every one of them.
TEST(Options, TheGuideAndTheManualNameEveryOption) {
    const std::string guide = ReadText(TIDEPOOL_PLAYER_GUIDE);
    const std::string manual = ReadText(TIDEPOOL_PLAYER_MANUAL);
    ASSERT_FALSE(guide.empty());
    ASSERT_FALSE(manual.empty());
    for (const OptionRow& row : OptionRows()) {
        const std::string name = row.name;
        std::string escaped;  // as roff writes it: \-\-window\-id
        // The name is a std::string, so adding it to the dashes makes a new string, and the loop
        // keeps that temporary alive until it ends.
        for (const char c : "--" + name) {
            if (c == '-') escaped += '\\';
            escaped += c;
        }
        // Nothing looks at the character in front, so the guide may write the option with one dash
        // or two. The manual has to use two.
        EXPECT_TRUE(HasName(guide, "-" + name)) << "docs/player.md lacks -" << name;
        EXPECT_TRUE(HasName(manual, escaped)) << "the manual lacks --" << name;
    }
}

// A usage error, as command-line tools give one: what is wrong and where
// the help is, two lines on standard error, and status 2; never the whole
// usage text.
TEST(Options, AUsageErrorSaysWhatIsWrongAndWhereTheHelpIs) {
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    // Three ways to go wrong: a value left out, a frame rate outside record mode, and a name the
    // table does not have.
    const Case cases[] = {
        {{"--check"}, "--check"},
        {{"--root", "--fps", "30"}, "--fps"},
        {{"--frobnicate"}, "--frobnicate"},
    };
    test::TempDir tmp;
    const std::string log = tmp.path + "/log";
    for (const Case& c : cases) {
        std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Status 2 sets a usage error apart from the 1 the player ends with when it finds no
        // display. The 15000 is a deadline in milliseconds.
        EXPECT_EQ(test::Run(argv, 15000, {"XSCREENSAVER_WINDOW="}, log), 2) << c.said;
        const std::string said = test::ReadFile(log);
        std::istringstream lines(said);
        std::string first, second, more;
        std::getline(lines, first);
        std::getline(lines, second);
        EXPECT_EQ(first.rfind("tidepool: ", 0), 0u) << said;
        EXPECT_NE(first.find(c.said), std::string::npos) << said;
        // getline drops the line's end, so the hint constant must hold no newline.
        EXPECT_EQ(second, kUsageHint) << said;
        // A third read has to fail, and even a blank extra line would let it succeed.
        EXPECT_FALSE(std::getline(lines, more)) << said;
    }
}

// The package stage compares the first line with the package's version; the
// second is the licence a user is owed.
TEST(Options, VersionSaysTheProjectVersionThenTheLicence) {
    const test::TempDir dir;
    const std::string out = dir.path + "/version.txt";
    // Asserted, since the output of a run that failed is not worth comparing.
    ASSERT_EQ(test::Run({TIDEPOOL_PLAYER_BIN, "--version"}, 15000, {}, out), 0);
    std::istringstream lines(test::ReadFile(out));
    std::string first, second, third;
    std::getline(lines, first);
    std::getline(lines, second);
    // The two literals are joined by the compiler, so the version macro must expand to a quoted
    // string.
    EXPECT_EQ(first, "tidepool " TIDEPOOL_VERSION);
    EXPECT_NE(second.find("Copyright (c) 2026 the Tidepool developers"), std::string::npos)
        << second;
    EXPECT_NE(second.find("MIT licence"), std::string::npos) << second;
    EXPECT_FALSE(std::getline(lines, third));
}

}  // namespace
}  // namespace tp::player
