#include "player/module_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "player/library_line.h"
#include "tidepool/memory_device.h"

namespace tp::player {
namespace {

// A saver that writes down what the host asks of it.
class ScriptedSaver final : public HostedSaver {
  public:
    ScriptedSaver(int32_t createResult, int32_t beginResult, std::vector<std::string>* log)
        : createResult_(createResult), beginResult_(beginResult), log_(log) {}
    int32_t Create(const HostProperties& p) override {
        log_->push_back("Create " + std::to_string(p.viewWidth) + "x" +
                        std::to_string(p.viewHeight) + " " + p.addonDirectory);
        return createResult_;
    }
    int32_t Begin() override {
        log_->push_back("Begin");
        return beginResult_;
    }
    void Render() override { log_->push_back("Render"); }
    void End() override { log_->push_back("End"); }
    bool NothingShowable() override { return showsNothing; }
    std::string NothingReason() const override { return "none of the 6 pictures found decodes"; }
    int PictureShown() override { return picture; }
    std::string LibraryLine() const override { return showsNothing ? "chosen" : "bundled"; }
    void Reload() override {
        log_->push_back("Reload");
        showsNothing = false;
        picture = pictureAfterReload;
    }

    bool showsNothing = false;
    int picture = 0, pictureAfterReload = 0;

  private:
    int32_t createResult_, beginResult_;
    std::vector<std::string>* log_;
};

// The one host sequence that window, hack and record mode share: a refusal
// at Create ends nothing that was not begun, one at Begin still ends the
// run, a new view size creates again before the next frame, and the run
// ends with End once.
TEST(RunHost, DrivesTheSaverAsAHostDoes) {
    struct Case {
        const char* what;
        int32_t createResult, beginResult;
        int frames;    // frame() says stop after this many
        int resizeAt;  // frame() changes the view size at this frame (0: never)
        std::vector<std::string> log;
        const char* error;  // null: the run went ahead
    };
    const Case cases[] = {
        {"three frames",
         0,
         1,
         3,
         0,
         {"Create 64x36 dir", "Begin", "Render", "Render", "Render", "End"},
         nullptr},
        {"a resize",
         0,
         1,
         3,
         1,
         {"Create 64x36 dir", "Begin", "Render", "Create 80x40 dir", "Render", "Render", "End"},
         nullptr},
        {"refused properties",
         -1,
         1,
         3,
         0,
         {"Create 64x36 dir"},
         "the module refused the host properties"},
        {"no start",
         0,
         0,
         3,
         0,
         {"Create 64x36 dir", "Begin", "End"},
         "the module could not start"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        ScriptedSaver saver(c.createResult, c.beginResult, &log);
        HostView view{.device = nullptr, .width = 64, .height = 36, .moduleDir = "dir"};
        int frame = 0;
        std::string error;
        const bool ran = RunHost(
            &saver, &view,
            [&]() {
                if (++frame == c.resizeAt) {
                    view.width = 80;
                    view.height = 40;
                }
                return frame < c.frames;
            },
            &error);
        EXPECT_EQ(log, c.log) << c.what;
        EXPECT_EQ(ran, c.error == nullptr) << c.what;
        EXPECT_EQ(error, c.error != nullptr ? c.error : "") << c.what;
    }
}

// A library with nothing to show: the host has the pictures changed once,
// and runs a fresh core on them, Reload between End and the new start.
TEST(RunHost, FallsBackOnceWhenTheLibraryShowsNothing) {
    std::vector<std::string> log;
    ScriptedSaver saver(0, 1, &log);
    saver.showsNothing = true;
    HostView view{.device = nullptr, .width = 64, .height = 36, .moduleDir = "dir"};
    int fallBacks = 0;
    view.fallBack = [&] {
        ++fallBacks;
        log.push_back("fall back");
        return true;
    };
    int frame = 0;
    std::string error;
    ASSERT_TRUE(RunHost(
        &saver, &view, [&]() { return ++frame < 200; }, &error))
        << error;
    EXPECT_EQ(fallBacks, 1);
    const auto at = std::find(log.begin(), log.end(), "fall back");
    ASSERT_NE(at, log.end());
    const std::vector<std::string> after(at, at + 5);
    EXPECT_EQ(after, (std::vector<std::string>{"fall back", "End", "Reload", "Create 64x36 dir",
                                               "Begin"}));
    EXPECT_EQ(log.back(), "End");
}

// --stats after a run: when and why it fell back, which folder each library
// line is of, and the first frame that showed a picture, which a black start
// is not.
TEST(RunHost, StatsSayWhetherItFellBackAndWhenAPictureShowed) {
    struct Case {
        const char* what;
        bool fallsBack;
        int pictureAfterReload;  // what the bundled pictures' saver says
        std::vector<std::string> said, unsaid;
    };
    const Case cases[] = {
        {"fell back, then a picture",
         true,
         1,
         {"fell back to the bundled pictures ", " ms after the start: none of the 6 pictures found",
          "the folder given: chosen\n", "the bundled ones: bundled\n",
          "first frame with a picture "},
         {"no frame showed"}},
        {"never a picture",
         false,
         0,
         {"no frame showed a picture\n", "tidepool: chosen\n"},
         {"fell back", "first frame with a picture"}},
        {"the module's catalogue: cannot tell",
         false,
         -1,
         {"first frame "},
         {"no frame showed", "first frame with a picture"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        ScriptedSaver saver(0, 1, &log);
        saver.showsNothing = true;
        saver.picture = c.pictureAfterReload < 0 ? -1 : 0;
        saver.pictureAfterReload = c.pictureAfterReload;
        FrameStats stats;
        HostView view{.device = nullptr, .width = 64, .height = 36, .moduleDir = "dir"};
        view.stats = &stats;
        if (c.fallsBack) view.fallBack = [] { return true; };
        int frame = 0;
        std::string error;
        ASSERT_TRUE(RunHost(
            &saver, &view, [&]() { return ++frame < 5; }, &error))
            << error;
        char buffer[4096] = {};
        std::FILE* out = fmemopen(buffer, sizeof(buffer) - 1, "w");
        ASSERT_NE(out, nullptr);
        stats.Print(out);
        std::fclose(out);
        const std::string printed = buffer;
        for (const std::string& line : c.said)
            EXPECT_NE(printed.find(line), std::string::npos) << c.what << ": " << line << "\n"
                                                             << printed;
        for (const std::string& line : c.unsaid)
            EXPECT_EQ(printed.find(line), std::string::npos) << c.what << ": " << line << "\n"
                                                             << printed;
    }
}

// When the library's counts mean nothing can be shown: only once its walk
// is over and no picture has shown, and then when it found none or every one
// failed (the core tries them all before any shows).
TEST(RunHost, TheLibraryShowsNothingOnlyAfterItsWalkAndEveryEntryFailed) {
    struct Case {
        const char* what;
        bool walkDone;
        uint32_t entries, bad, shown;
        bool nothing;
    };
    const Case cases[] = {
        {"still walking, nothing found yet", false, 0, 0, 0, false},
        {"still walking, all found so far failed", false, 5, 5, 0, false},
        {"walked, nothing found", true, 0, 0, 0, true},
        {"every one failed", true, 3, 3, 0, true},
        {"a picture is on show", true, 3, 2, 1, false},
        {"nine of many failed, the rest untried", true, 500, 9, 0, false},
        {"one shown, then all the rest failed", true, 500, 499, 1, false},
    };
    for (const Case& c : cases) {
        Session::LibraryStats s;
        s.active = true;
        s.walkDone = c.walkDone;
        s.entries = c.entries;
        s.firstPickMade = true;
        s.bad = c.bad;
        s.shown = c.shown;
        EXPECT_EQ(LibraryShowsNothing(s), c.nothing) << c.what;
    }
    EXPECT_FALSE(LibraryShowsNothing(Session::LibraryStats{})) << "no library";
}

// --stats' line on the pictures: what was left out counted in words that
// agree with the numbers, and the note, which holds a name from the disk,
// escaped as every name the player shows.
TEST(RunHost, TheStatsLineOnThePicturesCountsAndEscapesWhatWasLeftOut) {
    using S = Session::LibraryStats;
    struct Case {
        uint32_t foldersLeftOut, entriesLeftOut;
        std::vector<std::tuple<S::LeftOutReason, uint32_t, const char*>> reasons;
        const char* said;  // the line's end
    };
    const Case cases[] = {
        {0, 0, {}, "0 did not decode"},
        {0,
         1,
         {{S::NotAFile, 1, "a/photo.jpg"}},
         "; left out: 0 folders, 1 picture: 1 not a regular file (a/photo.jpg)"},
        {1,
         2,
         {{S::CannotBeRead, 1, "locked/"}, {S::PathTooLong, 2, "...x/long.jpg"}},
         "; left out: 1 folder, 2 pictures: 1 cannot be read (locked/), 2 with too long a path "
         "(the first: ...x/long.jpg)"},
        {1,
         2,
         {{S::TooDeep, 1, "d/d/d"}, {S::PastTheLimits, 2, "big/z.jpg"}},
         "; left out: 1 folder, 2 pictures: 1 too deep (d/d/d), 2 past the limits (the first: "
         "big/z.jpg)"},
        {0,
         1,
         {{S::NotAFile, 1, "\033[2Jred.jpg"}},
         "; left out: 0 folders, 1 picture: 1 not a regular file (''$'\\033''[2Jred.jpg')"},
    };
    for (const Case& c : cases) {
        Session::LibraryStats s;
        s.active = true;
        s.walkDone = true;
        s.foldersLeftOut = c.foldersLeftOut;
        s.entriesLeftOut = c.entriesLeftOut;
        for (const auto& [reason, count, first] : c.reasons) {
            s.leftOut[reason] = count;
            s.firstLeftOut[reason] = first;
        }
        s.folders = 1;
        const std::string line = DescribeLibrary(s);
        EXPECT_NE(line.find(" in 1 folder, "), std::string::npos) << line;
        const std::string end = c.said;
        ASSERT_GE(line.size(), end.size()) << line;
        EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
    }
}

}  // namespace
}  // namespace tp::player

namespace tp::player {
namespace {

// The frame follows the view with auto and full: the view's own size when
// created, again after a resize, within the budget's shape above it; classic
// keeps the module's 256 x 256.
TEST(InProcessSaver, TheFrameFollowsTheViewWithItsDetail) {
    struct Case {
        Detail detail;
        int viewWidth, viewHeight, resizedWidth, resizedHeight;
        uint32_t firstWidth, firstHeight, thenWidth, thenHeight;
    };
    const Case cases[] = {
        {Detail::Full, 320, 200, 400, 300, 320, 200, 400, 300},
        {Detail::Auto, 320, 200, 3840, 2160, 320, 200, 2133, 1200},
        {Detail::Classic, 320, 200, 400, 300, 256, 256, 256, 256},
    };
    for (const Case& c : cases) {
        MemoryDevice device;
        std::unique_ptr<HostedSaver> saver =
            InProcessSaver(Tunables{}, true, CoreDetail{.crop = true, .follow = c.detail});
        HostProperties properties{};
        properties.device = static_cast<Device*>(&device);
        properties.viewWidth = c.viewWidth;
        properties.viewHeight = c.viewHeight;
        properties.addonDirectory = TIDEPOOL_SOURCE_DIR;
        ASSERT_EQ(saver->Create(properties), 0);
        ASSERT_EQ(saver->Begin(), 1);
        saver->Render();
        ASSERT_NE(device.drawnTexture, nullptr);
        EXPECT_EQ(device.drawnTexture->width, c.firstWidth);
        EXPECT_EQ(device.drawnTexture->height, c.firstHeight);
        properties.viewWidth = c.resizedWidth;
        properties.viewHeight = c.resizedHeight;
        ASSERT_EQ(saver->Create(properties), 0);
        saver->Render();
        ASSERT_NE(device.drawnTexture, nullptr);
        EXPECT_EQ(device.drawnTexture->width, c.thenWidth);
        EXPECT_EQ(device.drawnTexture->height, c.thenHeight);
        saver->End();
    }
}

}  // namespace
}  // namespace tp::player
