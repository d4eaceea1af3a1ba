/*
 * Checks the parts of the screen saver that are plain functions of their input: how a command line
 * picks a mode, how stored registry values become settings and then the player's tunables, when a
 * mouse move ends the run, and how frame times are summed up. Most tests walk a table of inputs
 * with their expected results and print the input when a row fails. ReadNumber and ReadDetail
 * cover the way in from the registry, TunablesOf the way on to the player. The tests share no
 * state, but two helpers have an order: AnchorMouse comes before the moves, ReserveStats before
 * NoteFrame.
 */
#include <gtest/gtest.h>

#include "screensaver/arguments.h"
#include "screensaver/input_rules.h"
#include "screensaver/settings.h"
#include "screensaver/stats.h"

namespace tp::saver {
namespace {

// The switch may start with a slash or a dash, in either case, and its window may follow a colon
// or be the next argument. Window 0 stands for none given, which settings and password accept; an
// extra word after /s is ignored.
TEST(SaverCommand, TakesEveryFormWindowsWrites) {
    const struct {
        std::vector<std::string> args;
        SaverMode mode;
        uint64_t window;
    } cases[] = {
        {{}, SaverMode::Settings, 0},
        {{"/s"}, SaverMode::FullScreen, 0},
        {{"/S"}, SaverMode::FullScreen, 0},
        {{"-s"}, SaverMode::FullScreen, 0},
        {{"/p", "1234"}, SaverMode::Preview, 1234},
        {{"/P:1234"}, SaverMode::Preview, 1234},
        {{"-p", "4294967295"}, SaverMode::Preview, 4294967295u},
        {{"/c"}, SaverMode::Settings, 0},
        {{"/c:77"}, SaverMode::Settings, 77},
        {{"/C", "77"}, SaverMode::Settings, 77},
        {{"/a"}, SaverMode::Password, 0},
        {{"/a", "5"}, SaverMode::Password, 5},
        {{"/s", "extra"}, SaverMode::FullScreen, 0},
    };
    for (const auto& c : cases) {
        const SaverCommand got = ParseSaverCommand(c.args);
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(got.mode, c.mode) << line << got.error;
        EXPECT_EQ(got.window, c.window) << line;
    }
}

// The switch must match as a whole, so /ss fails though it starts like /s, and the window must be
// all digits and fit 64 bits: the 23-digit number is refused, not cut down to some other window.
TEST(SaverCommand, RefusesWhatItCannotRun) {
    const std::vector<std::vector<std::string>> refused = {
        {"/p"},       // no window
        {"/p", "0"},  // no window either
        {"/p:"},     {"/p:12x"}, {"/p:-5"}, {"/p", "99999999999999999999999"}, {"/x"}, {"s"},
        {"/"},       {"/ss"},    {"/s=1"},
    };
    // args[0] exists in each row; an empty list can't be one, since it is a valid call for the
    // settings.
    for (const auto& args : refused) {
        const SaverCommand got = ParseSaverCommand(args);
        EXPECT_EQ(got.mode, SaverMode::Invalid) << args[0];
        EXPECT_FALSE(got.error.empty()) << args[0];
    }
}

// A number out of range gives the default, not the nearest bound: 11 trails read as 7, not 10. The
// kind counts before the number, so a missing picture time reads as 20000 even with 1 passed as
// stored.
TEST(SaverSettings, StoredNumbersOutsideTheirRangeOrTypeReadAsDefaults) {
    const struct {
        NumberSetting setting;
        RegistryKind kind;
        uint32_t stored, read;
    } cases[] = {
        {kPictureTime, RegistryKind::Dword, 30'000, 30'000},
        {kPictureTime, RegistryKind::Dword, 0, 20'000},  // a picture must be held for some time
        {kPictureTime, RegistryKind::Dword, 86'400'001, 20'000},
        {kPictureTime, RegistryKind::Missing, 1, 20'000},
        {kPictureTime, RegistryKind::OtherType, 30'000, 20'000},
        {kFadeTime, RegistryKind::Dword, 100, 100},
        {kFadeTime, RegistryKind::Dword, 99, 5'000},  // the fade divides by its length
        {kTrails, RegistryKind::Dword, 0, 0},
        {kTrails, RegistryKind::Dword, 10, 10},
        {kTrails, RegistryKind::Dword, 11, 7},
        {kTrails, RegistryKind::Dword, 0xFFFFFFFFu, 7},
        {kSpeed, RegistryKind::Dword, 9, 100},
        {kSpeed, RegistryKind::Dword, 1000, 1000},
        {kSpeed, RegistryKind::Dword, 1001, 100},
        {kKeepProportions, RegistryKind::Dword, 0, 0},
        {kKeepProportions, RegistryKind::Dword, 2, 1},
        {kKeepProportions, RegistryKind::Missing, 0, 1},
        {kKeepProportions, RegistryKind::OtherType, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadNumber(c.setting, c.kind, c.stored), c.read)
            << c.setting.name << " stored " << c.stored;
    }
}

// Detail is kept by name; anything else (another type reads as empty text)
// is the default, auto. Written back, each name reads as itself.
TEST(SaverSettings, DetailReadsByNameElseAuto) {
    // Case is ignored, but the whole text must match: neither a leading space nor a longer word is
    // forgiven.
    const struct {
        const char* stored;
        SaverDetail read;
    } cases[] = {
        {"auto", SaverDetail::Auto},       {"full", SaverDetail::Full},
        {"classic", SaverDetail::Classic}, {"Classic", SaverDetail::Classic},
        {"FULL", SaverDetail::Full},       {"", SaverDetail::Auto},
        {"fullest", SaverDetail::Auto},    {" full", SaverDetail::Auto},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadDetail(c.stored), c.read) << c.stored;
    for (const SaverDetail d : {SaverDetail::Auto, SaverDetail::Full, SaverDetail::Classic})
        EXPECT_EQ(ReadDetail(DetailName(d)), d);
    // Fresh settings must agree with what an empty registry reads as, here auto and 1.
    EXPECT_EQ(SaverSettings{}.detail, SaverDetail::Auto);
    EXPECT_EQ(SaverSettings{}.keepProportions, 1u);
}

TEST(SaverSettings, DefaultsAreThePlayersTunables) {
    // Compared exactly, so the defaults in milliseconds and percent must convert to the very same
    // values, not just close ones.
    const Tunables player;
    const Tunables ours = TunablesOf(SaverSettings{});
    EXPECT_EQ(ours.holdSeconds, player.holdSeconds);
    EXPECT_EQ(ours.fadeSeconds, player.fadeSeconds);
    EXPECT_EQ(ours.motionBlurLevel, player.motionBlurLevel);
    EXPECT_EQ(ours.speedScale, player.speedScale);
    SaverSettings edge;
    edge.pictureTimeMs = 1, edge.fadeTimeMs = 100, edge.trails = 0, edge.speedPercent = 1000;
    const Tunables low = TunablesOf(edge);
    EXPECT_FLOAT_EQ(low.holdSeconds, 0.001f);
    EXPECT_FLOAT_EQ(low.fadeSeconds, 0.1f);
    EXPECT_EQ(low.motionBlurLevel, 0);
    EXPECT_FLOAT_EQ(low.speedScale, 10.0f);
}

// Speed's slider: 1.0x in the middle, the range's ends at its ends, every
// position slower than the next, and each position's speed opens the dialog
// at that position again.
TEST(SaverSettings, SpeedSliderIsLogarithmicWithOneInTheMiddle) {
    EXPECT_EQ(SpeedPercentAt(0), kSpeed.low);
    EXPECT_EQ(SpeedPercentAt(kSpeedMiddle), 100u);
    EXPECT_EQ(SpeedPercentAt(2 * kSpeedMiddle), kSpeed.high);
    // Positions off either end are held to the end.
    EXPECT_EQ(SpeedPercentAt(-5), kSpeed.low);
    EXPECT_EQ(SpeedPercentAt(1000), kSpeed.high);
    EXPECT_EQ(SpeedPercentAt(kSpeedMiddle / 2), 32u);  // half way down: 10^-0.5
    // Were two neighbours to round to the same percent, SpeedPosition could not give both back.
    // The low end is the tightest, as equal ratios there make the smallest steps.
    for (int p = 0; p < 2 * kSpeedMiddle; ++p) {
        EXPECT_LT(SpeedPercentAt(p), SpeedPercentAt(p + 1)) << p;
        EXPECT_EQ(SpeedPosition(SpeedPercentAt(p)), p) << p;
    }
    EXPECT_EQ(SpeedPosition(0), 0);
    EXPECT_EQ(SpeedPosition(100000), 2 * kSpeedMiddle);
}

// The distance is a straight line from the start, not from the previous move: the jitter row's
// last step is 6.4 pixels long, from (104, 101) to (99, 97), yet stops 3.2 from (100, 100).
TEST(MouseRule, OnlyAMovePastFourPixelsFromTheStartEnds) {
    const struct {
        bool anchored;
        std::vector<std::pair<int, int>> moves;  // screen positions, in order
        bool ends;                               // after the last
    } cases[] = {
        {true, {{100, 100}}, false},  // the move Windows sends on showing the window
        {true, {{101, 100}}, false},  // one pixel
        {true, {{104, 100}}, false},  // four
        {true, {{103, 102}}, false},  // 3.6 on the diagonal
        {true, {{103, 103}}, true},   // 4.2: past 4
        {true, {{105, 100}}, true},
        {true, {{100, 95}}, true},
        {true, {{102, 100}, {104, 101}, {99, 97}}, false},  // jitter around the start
        {false, {{500, 500}}, false},  // no start known: the first move becomes it
        {false, {{500, 500}, {502, 500}}, false},
        {false, {{500, 500}, {510, 500}}, true},
    };
    for (const auto& c : cases) {
        MouseWatch watch;
        if (c.anchored) AnchorMouse(&watch, 100, 100);
        bool ended = false;
        // Each call overwrites the answer, so only the last move's is compared.
        for (const auto& [x, y] : c.moves) ended = MouseMoveEnds(&watch, x, y);
        EXPECT_EQ(ended, c.ends) << "last move to " << c.moves.back().first << ","
                                 << c.moves.back().second;
    }
}

TEST(SaverStats, KeepsFramesWithoutGrowingAndSummarisesThem) {
    SaverStats stats;
    ReserveStats(&stats);
    const size_t capacity = stats.renderMs.capacity();
    // Ten frames more than the room reserved: the unchanged capacity shows that nothing was
    // reallocated. The times cycle through 1, 2 and 3 ms, about a third each, so the median is 2
    // whichever ten are left out.
    for (size_t i = 0; i < kStatsFrames + 10; ++i) NoteFrame(&stats, 1.0f + (i % 3), 16.0f);
    EXPECT_EQ(stats.renderMs.capacity(), capacity);
    EXPECT_EQ(stats.renderMs.size(), kStatsFrames);
    stats.settings.trails = 3;
    stats.endReason = "key";
    const std::string text = FormatStats(stats);
    EXPECT_NE(text.find("Trails 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("render_ms 65536 median 2.000"), std::string::npos) << text;
    EXPECT_NE(text.find("end key\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tp::saver
