#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "player/png_writer.h"
#include "player/private_dir.h"
#include "player/record_mode.h"
#include "shell/state.h"
#include "tests/player/process.h"
#include "tests/textures/fixtures.h"

namespace tp::player {
namespace {

using test::ReadFile;
using test::TempDir;

TEST(RecordTick, FloorOfMillisecondsAtEachFrame) {
    struct Case {
        long k;
        double fps;
        uint32_t tick;
    };
    const Case cases[] = {{1, 60, 16}, {2, 60, 33},  {3, 60, 50}, {60, 60, 1000}, {1213, 60, 20216},
                          {1, 30, 33}, {3, 30, 100}, {1, 24, 41}, {1, 29.97, 33}, {7, 1000, 7}};
    for (const Case& c : cases) EXPECT_EQ(RecordTick(c.k, c.fps), c.tick) << c.k << " @ " << c.fps;
}

// Listing of a folder: file name to content.
std::map<std::string, std::string> Files(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        files[entry.path().filename().string()] = ReadFile(entry.path().string());
    }
    return files;
}

TEST(RecordMode, SameArgumentsGiveIdenticalFiles) {
    TempDir tmp;
    const auto record = [&](const std::string& out, const char* seed) {
        return test::Run({TIDEPOOL_PLAYER_BIN, "--record", out, "--frames", "12", "--seed", seed,
                          "--size", "96x54", "--dump-targets", "--fps", "30"},
                         60000, {}, tmp.path + "/log");
    };
    ASSERT_EQ(record(tmp.path + "/a", "1234"), 0) << ReadFile(tmp.path + "/log");
    ASSERT_EQ(record(tmp.path + "/b", "1234"), 0) << ReadFile(tmp.path + "/log");
    const auto a = Files(tmp.path + "/a"), b = Files(tmp.path + "/b");
    ASSERT_EQ(a.size(), 24u);
    EXPECT_TRUE(a.count("frame-00001.png") && a.count("frame-00012.png") &&
                a.count("target-00012.png"));
    EXPECT_TRUE(a == b);
}

TEST(RecordMode, ErrorsAreReported) {
    TempDir tmp;
    const std::string log = tmp.path + "/log";
    const std::string out = tmp.path + "/o";
    const std::string dangling = tmp.path + "/dangling";
    ASSERT_EQ(symlink("gone", dangling.c_str()), 0);
    struct Case {
        std::vector<std::string> args, env;
        std::string said;
        std::string into = {};  // the output folder, when not the default
    };
    const Case cases[] = {
        {{},
         {},
         "cannot make " + dangling + ": it is a symbolic link to gone, which does not exist",
         dangling},
        {{"--images", tmp.path + "/none"}, {}, "not a folder: " + tmp.path + "/none"},
        // A hostile name is shown quoted, so it cannot clear the terminal.
        {{"--images", tmp.path + "/\x1B[2J"}, {}, "not a folder: '" + tmp.path + "/'$'\\033''[2J'"},
        {{"--video", tmp.path + "/v.mp4"}, {"PATH=" + tmp.path}, "needs ffmpeg"},
        // What the core refuses, in its words.
        {{"--slot", "300"}, {}, "a slot's side is 256, 512, 1024 or 2048 pixels"},
        {{"--frame", "8000x8000"}, {}, "a frame is at most 7680 x 4320 pixels (33,177,600) in all"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN, "--record",
                                         c.into.empty() ? out : c.into, "--frames", "1"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(test::Run(argv, 30000, c.env, log), 1) << c.said;
        const std::string said = ReadFile(log);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find('\x1B'), std::string::npos) << said;
    }
}

TEST(RecordMode, WarnsOnceWhenNoPictureDecodes) {
    TempDir tmp;
    const std::string pics = tmp.path + "/pics", log = tmp.path + "/log";
    std::filesystem::create_directory(pics);
    std::ofstream(pics + "/broken.jpg") << "not a picture";
    std::ofstream(pics + "/photo.png") << "never read";
    const auto record = [&] {
        return test::Run({TIDEPOOL_PLAYER_BIN, "--record", tmp.path + "/o", "--frames", "2",
                          "--size", "16x9", "--images", pics},
                         30000, {}, log);
    };
    EXPECT_EQ(record(), 0) << ReadFile(log);
    const std::string said = ReadFile(log);
    const size_t warning = said.find("no picture in " + pics + " decodes");
    EXPECT_NE(warning, std::string::npos) << said;
    EXPECT_EQ(said.find("no picture", warning + 1), std::string::npos) << "warned twice: " << said;
    // One picture that decodes is enough to stay quiet.
    std::filesystem::copy_file(TIDEPOOL_SOURCE_PICTURES "/reef.tga", pics + "/reef.tga");
    EXPECT_EQ(record(), 0) << ReadFile(log);
    EXPECT_EQ(ReadFile(log).find("no picture"), std::string::npos) << ReadFile(log);
}

// The frame files in dir, each checked to be a whole PNG of width x height;
// anything else there is a failure.
long WholeFrames(const std::string& dir, int width, int height) {
    long frames = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.rfind("frame-", 0) == 0 && entry.is_regular_file() && !entry.is_symlink())
            << "left in the folder: " << name;
        std::string rgba, error;
        int w = 0, h = 0;
        EXPECT_TRUE(ReadPngRgba(entry.path().string(), &rgba, &w, &h, &error)) << error;
        EXPECT_EQ(w, width) << name;
        EXPECT_EQ(h, height) << name;
        ++frames;
    }
    return frames;
}

// A link planted where a frame goes is replaced by the frame; what it
// points to is neither written nor made.
TEST(RecordMode, FramesReplaceLinksPlantedInTheirPlace) {
    TempDir tmp;
    const std::string out = tmp.path + "/o", victim = tmp.path + "/victim";
    std::filesystem::create_directories(out);
    std::ofstream(victim) << "keep";
    ASSERT_EQ(symlink(victim.c_str(), (out + "/frame-00001.png").c_str()), 0);
    ASSERT_EQ(symlink((tmp.path + "/made").c_str(), (out + "/frame-00002.png").c_str()), 0);
    ASSERT_EQ(test::Run({TIDEPOOL_PLAYER_BIN, "--record", out, "--frames", "2", "--size", "32x18"},
                        30000, {}, tmp.path + "/log"),
              0)
        << ReadFile(tmp.path + "/log");
    EXPECT_EQ(WholeFrames(out, 32, 18), 2);
    EXPECT_TRUE(ReadFile(victim) == "keep") << "the linked file was written";
    EXPECT_FALSE(std::filesystem::exists(tmp.path + "/made"));
}

// A tmpfs for the length of a test; skipped where mounting is not allowed.
struct SmallDisk {
    explicit SmallDisk(const std::string& at, const char* size) : path(at) {
        std::filesystem::create_directories(path);
        mounted = mount("tidepool-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                        (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
    std::string path;
    bool mounted = false;
};

// Holds a file-size limit (with SIGXFSZ ignored, so that writes fail with
// EFBIG instead) for the children started meanwhile.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

// The frames grow from about 16 KB (the first) to 27 KB (the eighth) at
// this size, so the disk limits stop the run after a frame or two: every
// file left is whole, nothing temporary stays, the private folder goes, and
// the cause is named. A limit set with ulimit leaves SIGXFSZ at its default
// action, and a memory limit meets the view's buffer.
TEST(RecordMode, AFullDiskLeavesWholeFramesAndSaysWhy) {
    enum class Limit { Tmpfs, FileSizeIgnored, FileSizeUlimit, MemoryUlimit };
    struct Case {
        const char* label;
        Limit limit;
        const char* size;
        const char* said;
    };
    const Case cases[] = {
        {"small tmpfs", Limit::Tmpfs, "160x90", "No space left on device"},
        {"file size limit, SIGXFSZ ignored", Limit::FileSizeIgnored, "160x90", "File too large"},
        {"ulimit -f 20", Limit::FileSizeUlimit, "160x90", "File too large"},
        {"ulimit -v 150000, an 8000x8000 view", Limit::MemoryUlimit, "8000x8000",
         "not enough memory for a 8000x8000 view"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's shadow memory cannot live under a small address
        // space limit.
        if (c.limit == Limit::MemoryUlimit) continue;
#endif
        TempDir tmp, privateTmp;
        const std::string log = tmp.path + "/log";
        std::string out = tmp.path + "/o";
        std::vector<std::string> argv = {
            TIDEPOOL_PLAYER_BIN, "--record", out, "--frames", "8", "--size", c.size, "--seed", "3"};
        const std::vector<std::string> env = {"TMPDIR=" + privateTmp.path};
        const auto underUlimit = [&](const char* limit) {
            std::vector<std::string> shell = {
                "/bin/bash", "-c", std::string("ulimit ") + limit + " && exec \"$@\"", "ulimit"};
            shell.insert(shell.end(), argv.begin(), argv.end());
            return test::Run(shell, 30000, env, log);
        };
        int code = -1;
        int width = 0, height = 0;
        std::sscanf(c.size, "%dx%d", &width, &height);
        if (c.limit == Limit::Tmpfs) {
            SmallDisk disk(out, "40k");
            if (!disk.mounted) {
                std::printf("skipped the %s case: cannot mount here\n", c.label);
                continue;
            }
            code = test::Run(argv, 30000, env, log);
            EXPECT_LT(WholeFrames(out, width, height), 8);
        } else {
            if (c.limit == Limit::FileSizeIgnored) {
                FileSizeLimit limit(20000);
                code = test::Run(argv, 30000, env, log);
            } else {
                code = underUlimit(c.limit == Limit::FileSizeUlimit ? "-f 20" : "-v 150000");
            }
            if (std::filesystem::exists(out)) {
                EXPECT_LT(WholeFrames(out, width, height), 8);
            }
        }
        EXPECT_EQ(code, 1) << ReadFile(log);
        EXPECT_NE(ReadFile(log).find(c.said), std::string::npos) << ReadFile(log);
        EXPECT_TRUE(std::filesystem::is_empty(privateTmp.path))
            << "the private folder is left behind";
    }
}

// A TMPDIR too long for the module's path limit must not give black frames.
// --frame records true frames: the target and, without --size, the view
// are of that size; --threads does not change a byte.
TEST(RecordMode, TrueFramesAtTheirOwnSizeWhateverTheThreads) {
    TempDir tmp;
    const auto record = [&](const std::string& out, const char* threads) {
        return test::Run(
            {TIDEPOOL_PLAYER_BIN, "--record", out, "--frames", "8", "--seed", "3", "--frame",
             "120x50", "--slot", "512", "--threads", threads, "--dump-targets"},
            60000, {}, tmp.path + "/log");
    };
    ASSERT_EQ(record(tmp.path + "/one", "1"), 0) << ReadFile(tmp.path + "/log");
    ASSERT_EQ(record(tmp.path + "/five", "5"), 0) << ReadFile(tmp.path + "/log");
    for (const char* name : {"/one/frame-00008.png", "/one/target-00008.png"}) {
        std::string rgba, error;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadPngRgba(tmp.path + name, &rgba, &w, &h, &error)) << error;
        EXPECT_EQ(w, 120) << name;
        EXPECT_EQ(h, 50) << name;
    }
    const auto one = Files(tmp.path + "/one");
    EXPECT_EQ(one.size(), 16u);
    EXPECT_TRUE(one == Files(tmp.path + "/five"));
}

TEST(RecordMode, ALongTmpdirStillShowsThePictures) {
    TempDir tmp;
    std::string deep = tmp.path;
    while (deep.size() < 240) deep += "/" + std::string(40, 'd');
    std::filesystem::create_directories(deep);
    const std::string out = tmp.path + "/o", log = tmp.path + "/log";
    ASSERT_EQ(test::Run({TIDEPOOL_PLAYER_BIN, "--record", out, "--frames", "30", "--size", "32x18",
                         "--seed", "5"},
                        30000, {"TMPDIR=" + deep}, log),
              0)
        << ReadFile(log);
    std::string rgba, error;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPngRgba(out + "/frame-00030.png", &rgba, &w, &h, &error)) << error;
    double sum = 0;
    for (size_t i = 0; i < rgba.size(); ++i) sum += i % 4 == 3 ? 0 : static_cast<uint8_t>(rgba[i]);
    EXPECT_GT(sum / (w * h * 3), 20.0) << "black frames";
    EXPECT_TRUE(std::filesystem::is_empty(deep)) << "the private folder is left behind";
}

TEST(RecordMode, VideoGoesThroughFfmpegWhateverTheName) {
    TempDir tmp;
    // Spaces and a semicolon: the name reaches ffmpeg as one argument, no shell.
    const std::string video = tmp.path + "/clip one;two.mp4";
    ASSERT_EQ(test::Run({TIDEPOOL_PLAYER_BIN, "--record", tmp.path + "/o", "--frames", "6",
                         "--size", "63x35", "--seed", "3", "--video", video},
                        60000, {}, tmp.path + "/log"),
              0)
        << ReadFile(tmp.path + "/log");
    EXPECT_GT(ReadFile(video).size(), 100u);
    EXPECT_FALSE(std::filesystem::exists(tmp.path + "/clip one"));
}

// The video is written as the frames are: under a name of its own, then
// renamed into place, so that a link at the name is replaced and what it
// points to is left alone; a FIFO or a device at the name is refused.
TEST(RecordMode, TheVideoNeverWritesThroughALink) {
    struct Case {
        const char* label;
        std::function<void(const std::string& video, const std::string& aside)> plant;
        const char* refusal;  // null: the video is made
    };
    const Case cases[] = {
        {"a link to a precious file",
         [](const std::string& video, const std::string& aside) {
             std::ofstream(aside) << "precious";
             EXPECT_EQ(symlink(aside.c_str(), video.c_str()), 0);
         },
         nullptr},
        {"a link to nothing",
         [](const std::string& video, const std::string& aside) {
             EXPECT_EQ(symlink(aside.c_str(), video.c_str()), 0);
         },
         nullptr},
        {"a file already there",
         [](const std::string& video, const std::string&) { std::ofstream(video) << "old"; },
         nullptr},
        {"a FIFO",
         [](const std::string& video, const std::string&) { mkfifo(video.c_str(), 0600); },
         "is a FIFO; the video goes only to a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        const std::string video = tmp.path + "/link.mp4", aside = tmp.path + "/precious.txt";
        c.plant(video, aside);
        const int code = test::Run({TIDEPOOL_PLAYER_BIN, "--record", tmp.path + "/o", "--frames",
                                    "6", "--size", "63x35", "--seed", "3", "--video", video},
                                   60000, {}, tmp.path + "/log");
        const std::string said = ReadFile(tmp.path + "/log");
        std::set<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(tmp.path))
            left.insert(entry.path().filename().string());
        if (c.refusal == nullptr) {
            EXPECT_EQ(code, 0) << said;
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(video)));
            EXPECT_GT(ReadFile(video).size(), 100u);
        } else {
            EXPECT_EQ(code, 1) << said;
            EXPECT_NE(said.find(video + " " + c.refusal), std::string::npos) << said;
            EXPECT_TRUE(std::filesystem::is_fifo(video));
        }
        // Only what was there, the frames' folder, the log and the video.
        for (const std::string& name : left) {
            EXPECT_TRUE(name == "o" || name == "log" || name == "link.mp4" ||
                        name == "precious.txt")
                << "left behind: " << name;
        }
        if (std::filesystem::exists(aside)) {
            EXPECT_EQ(ReadFile(aside), "precious");
        }
        if (std::string(c.label) == "a link to nothing") {
            EXPECT_FALSE(std::filesystem::exists(aside)) << "made through the link";
        }
    }
    // A device at the name is refused as well.
    TempDir tmp;
    EXPECT_EQ(test::Run({TIDEPOOL_PLAYER_BIN, "--record", tmp.path + "/o", "--frames", "2",
                         "--size", "63x35", "--video", "/dev/null"},
                        60000, {}, tmp.path + "/log"),
              1);
    EXPECT_NE(ReadFile(tmp.path + "/log").find("/dev/null is a device"), std::string::npos)
        << ReadFile(tmp.path + "/log");
}

// Whether a running recording into folder has written its first frame
// (inside the folder, where its frames wait for the run to complete).
bool StagedFrame(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().rfind(".tidepool-recording-", 0) == 0 &&
            std::filesystem::exists(entry.path() / "frame-00001.png"))
            return true;
    }
    return false;
}

// A quit signal ends a recording within about a second whatever ffmpeg
// does: here a stand-in that ignores SIGTERM and either reads nothing or
// reads everything and then never exits.
TEST(RecordMode, ASignalEndsTheRunWhenFfmpegIsStuck) {
    struct Case {
        const char* label;
        const char* script;
        const char* frames;
    };
    for (const Case c :
         {Case{"reads nothing", "trap '' TERM INT\nexec sleep 20\n", "100000"},
          Case{"never exits", "cat >/dev/null\ntrap '' TERM INT\nexec sleep 20\n", "3"}}) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        const std::string fake = tmp.path + "/ffmpeg", log = tmp.path + "/log";
        std::ofstream(fake) << "#!/bin/sh\n" << c.script;
        ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
        test::Child child =
            test::Spawn({TIDEPOOL_PLAYER_BIN, "--record", tmp.path + "/o", "--frames", c.frames,
                         "--size", "256x256", "--video", tmp.path + "/v.mp4"},
                        {"PATH=" + tmp.path + ":/usr/bin:/bin"}, log);
        ASSERT_GT(child.pid, 0);
        // Signalled once it is stuck: its first frame is written (so its
        // handlers are in place however slowly a loaded machine starts it),
        // and a moment more finds it writing to, or waiting for, ffmpeg.
        for (int waited = 0; waited < 30000 && !StagedFrame(tmp.path + "/o"); waited += 20) {
            const timespec poll{0, 20 * 1000 * 1000};
            nanosleep(&poll, nullptr);
        }
        if (!StagedFrame(tmp.path + "/o")) {
            test::WaitFor(&child, 0);  // kills it
            FAIL() << "no first frame\n" << ReadFile(log);
        }
        const timespec settle{0, 500 * 1000 * 1000};
        nanosleep(&settle, nullptr);
        kill(child.pid, SIGTERM);
        EXPECT_EQ(test::WaitFor(&child, 3000), 1) << "no prompt exit\n" << ReadFile(log);
        EXPECT_NE(ReadFile(log).find("stopped by a signal"), std::string::npos) << ReadFile(log);
    }
}

// Every file in a folder, by name, with its bytes.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return files;
}

// A recording stopped by a signal leaves the earlier recording's video and
// frames as they were, and a completed shorter one leaves no frame of the
// longer one before it: a folder never mixes two runs.
TEST(RecordMode, AnInterruptedRecordingKeepsTheEarlierOutput) {
    TempDir tmp;
    const std::string out = tmp.path + "/o", video = tmp.path + "/v.mp4", log = tmp.path + "/log";
    const auto record = [&](const char* frames, const char* seed) {
        return std::vector<std::string>{TIDEPOOL_PLAYER_BIN,
                                        "--record",
                                        out,
                                        "--frames",
                                        frames,
                                        "--size",
                                        "32x18",
                                        "--seed",
                                        seed,
                                        "--video",
                                        video};
    };
    ASSERT_EQ(test::Run(record("20", "3"), 60000, {}, log), 0) << ReadFile(log);
    const std::map<std::string, std::string> before = FilesIn(out);
    const std::string videoBefore = ReadFile(video);
    ASSERT_EQ(before.size(), 20u);
    ASSERT_GT(videoBefore.size(), 100u);

    test::Child child = test::Spawn(record("100000", "5"), {}, log);
    ASSERT_GT(child.pid, 0);
    for (int waited = 0; waited < 30000 && !StagedFrame(out); waited += 20) {
        const timespec poll{0, 20 * 1000 * 1000};
        nanosleep(&poll, nullptr);
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(test::WaitFor(&child, 20000), 1) << ReadFile(log);
    EXPECT_EQ(FilesIn(out), before) << "the earlier frames changed";
    EXPECT_TRUE(ReadFile(video) == videoBefore) << "the earlier video was replaced";
    EXPECT_EQ(FilesIn(tmp.path).size(), 3u) << "something was left beside the video";

    ASSERT_EQ(test::Run(record("5", "5"), 60000, {}, log), 0) << ReadFile(log);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : FilesIn(out)) names.push_back(name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"frame-00001.png", "frame-00002.png", "frame-00003.png",
                                        "frame-00004.png", "frame-00005.png"}));
}

// In-process recordings over the bundled pictures.
struct Recording {
    std::vector<std::array<double, 3>>
        targetMean;               // mean R, G, B of the presented target, per frame
    std::vector<int32_t> fading;  // fadeSwapped after each frame
};

std::array<double, 3> MeanRgb(const RecordedFrame& f) {
    std::array<double, 3> sum{};
    if (f.target == nullptr) return sum;
    const size_t n = static_cast<size_t>(f.targetWidth) * f.targetHeight;
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) sum[c] += f.target[i * 4 + (2 - c)];
    }
    for (double& s : sum) s /= static_cast<double>(n);
    return sum;
}

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The frames (1-based) where the first cross-fade begins and ends; 0 for none.
std::pair<long, long> FirstFade(const Recording& r) {
    long start = 0, end = 0;
    for (size_t i = 1; i < r.fading.size(); ++i) {
        if (r.fading[i] != 0 && r.fading[i - 1] == 0 && start == 0)
            start = static_cast<long>(i) + 1;
        if (r.fading[i] == 0 && r.fading[i - 1] != 0 && end == 0) end = static_cast<long>(i) + 1;
    }
    return {start, end};
}

class BundledRecording : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(dir.Make(TIDEPOOL_SOURCE_PICTURES, &error)) << error;
        settings.moduleDir = dir.path();
        settings.width = 32;
        settings.height = 18;
    }

    Recording Record(long frames, const std::function<void(const RecordedFrame&)>& also = {}) {
        Recording r;
        settings.frames = frames;
        std::string error;
        EXPECT_TRUE(RunRecording(
            settings,
            [&](const RecordedFrame& f) {
                r.targetMean.push_back(MeanRgb(f));
                r.fading.push_back(LiveSessionState()->textures.cycle.fadeSwapped);
                if (also) also(f);
                return true;
            },
            &error))
            << error;
        return r;
    }

    PrivateModuleDir dir;
    RecordSettings settings;
};

TEST_F(BundledRecording, FramesShowThePicture) {
    settings.seed = 5;
    double viewSum = 0;
    const Recording r = Record(30, [&](const RecordedFrame& f) {
        if (f.index != 30) return;
        for (int i = 0; i < f.width * f.height * 3; ++i) viewSum += f.view[i];
    });
    EXPECT_GT(r.targetMean.back()[0] + r.targetMean.back()[1] + r.targetMean.back()[2], 60.0);
    EXPECT_GT(viewSum / (settings.width * settings.height * 3), 20.0);
}

TEST_F(BundledRecording, EachFrameCarriesTheOneBefore) {
    settings.seed = 5;
    const Recording plain = Record(24);
    // Whiten what frame 16 showed: frame 17 reads it as its previous frame.
    const Recording whitened = Record(24, [](const RecordedFrame& f) {
        if (f.index == 16)
            std::fill(f.target, f.target + f.targetWidth * f.targetHeight * 4, uint8_t{255});
    });
    for (int k = 0; k < 15; ++k) ASSERT_EQ(plain.targetMean[k], whitened.targetMean[k]) << k + 1;
    // The trail fades by the feedback weight each frame but stays visible.
    for (int k : {16, 17, 20}) {
        const double gain = whitened.targetMean[k][0] - plain.targetMean[k][0];
        EXPECT_GT(gain, 20.0) << "frame " << k + 1;
    }
    EXPECT_GT(whitened.targetMean[16][0] - plain.targetMean[16][0],
              whitened.targetMean[20][0] - plain.targetMean[20][0]);
}

TEST_F(BundledRecording, CrossFadesToAnotherPictureOnTheSmoothedClock) {
    // This seed's first two picks differ: an orange picture, then a blue one.
    settings.seed = 11;
    const Recording r = Record(1560);
    const auto [start, end] = FirstFade(r);
    // 20 s of hold and 5 s of fade, 11.5 frames late at 60 fps.
    EXPECT_NEAR(start, 1213, 2);
    EXPECT_NEAR(end, 1513, 2);

    const auto before = r.targetMean[1199], during = r.targetMean[1362], after = r.targetMean[1559];
    const double apart = Distance(before, after);
    EXPECT_GT(apart, 60.0) << "the two pictures look alike";
    EXPECT_LT(Distance(before, during), apart);
    EXPECT_LT(Distance(during, after), apart);
    EXPECT_GT(before[0], before[2]);  // orange first
    EXPECT_GT(after[2], after[0]);    // then blue
}

TEST_F(BundledRecording, TheSessionRunsOnTheTunablesItIsGiven) {
    settings.seed = 11;
    settings.tunables.holdSeconds = 2.0f;
    settings.tunables.fadeSeconds = 1.0f;
    settings.tunables.motionBlurLevel = 0;
    const Recording r = Record(240, [](const RecordedFrame& f) {
        if (f.index == 16)
            std::fill(f.target, f.target + f.targetWidth * f.targetHeight * 4, uint8_t{255});
    });
    const auto [start, end] = FirstFade(r);
    // 2 s of hold and 1 s of fade, 11.5 frames late at 60 fps.
    EXPECT_NEAR(start, 132, 2);
    EXPECT_NEAR(end, 192, 2);
    // No trails: frame 17 does not see the whitened frame 16.
    const Recording plain = Record(17);
    EXPECT_EQ(r.targetMean[16], plain.targetMean[16]);
}

// --upright lays the same picture into the slot bottom-up; the default keeps
// the module's rows.
TEST_F(BundledRecording, UprightLaysTheSlotInBottomUp) {
    settings.seed = 3;
    const auto firstSlot = [&](bool upright) {
        settings.detail.upright = upright;
        std::vector<uint8_t> slot;
        Record(1, [&](const RecordedFrame&) {
            const uint8_t* pixels = LiveSessionState()->textures.slots.pixels[0];
            if (pixels != nullptr) slot.assign(pixels, pixels + kSlotBytes);
        });
        return slot;
    };
    const std::vector<uint8_t> module = firstSlot(false), upright = firstSlot(true);
    ASSERT_EQ(module.size(), kSlotBytes);
    ASSERT_EQ(upright.size(), kSlotBytes);
    EXPECT_NE(module, upright);
    constexpr size_t kRow = size_t{kSlotSize} * 4;
    for (size_t row = 0; row < kSlotSize; ++row) {
        ASSERT_TRUE(std::equal(
            upright.begin() + static_cast<std::ptrdiff_t>(row * kRow),
            upright.begin() + static_cast<std::ptrdiff_t>((row + 1) * kRow),
            module.begin() + static_cast<std::ptrdiff_t>((size_t{kSlotSize} - 1 - row) * kRow)))
            << "row " << row;
    }
}

// The player's tuning options, as parsed, are the session's tunables.
TEST_F(BundledRecording, TuningOptionsMoveTheFirstFade) {
    struct Case {
        std::vector<std::string> args;
        long start, end;  // first cross-fade, frames at 60 fps (the clock lags 11.5 frames)
    };
    const Case cases[] = {
        {{"--hold", "2", "--fade", "1"}, 132, 192},
        {{"--hold", "1.5", "--fade", "0.5", "--speed", "3", "--trails", "2"}, 102, 132},
    };
    settings.seed = 11;
    for (const Case& c : cases) {
        std::vector<std::string> args = {"tidepool", "--record", "out", "--frames", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        Options options;
        std::string error;
        ASSERT_TRUE(
            ParseOptions(static_cast<int>(argv.size()), argv.data(), nullptr, &options, &error))
            << error;
        settings.tunables = options.tunables;
        const auto [start, end] = FirstFade(Record(c.end + 10));
        EXPECT_NEAR(start, c.start, 2) << ::testing::PrintToString(c.args);
        EXPECT_NEAR(end, c.end, 2) << ::testing::PrintToString(c.args);
    }
}

// The same through the program: with a short hold, frame 200 already shows
// the second picture, which the defaults reach only after 20 s.
TEST(RecordMode, TuningOptionsReachTheRecording) {
    TempDir tmp;
    const auto lastFrameMean = [&](const std::string& out, std::vector<std::string> extra) {
        std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN,
                                         "--record",
                                         out,
                                         "--frames",
                                         "200",
                                         "--seed",
                                         "11",
                                         "--size",
                                         "32x18"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        EXPECT_EQ(test::Run(argv, 60000, {}, tmp.path + "/log"), 0) << ReadFile(tmp.path + "/log");
        std::string rgba, error;
        int w = 0, h = 0;
        EXPECT_TRUE(ReadPngRgba(out + "/frame-00200.png", &rgba, &w, &h, &error)) << error;
        std::array<double, 3> mean{};
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
            for (int c = 0; c < 3; ++c) mean[c] += static_cast<uint8_t>(rgba[i + c]);
        }
        for (double& m : mean) m /= static_cast<double>(w) * h;
        return mean;
    };
    const auto plain = lastFrameMean(tmp.path + "/plain", {});
    const auto tuned = lastFrameMean(tmp.path + "/tuned", {"--hold", "2", "--fade", "1"});
    EXPECT_GT(Distance(plain, tuned), 60.0);
    EXPECT_GT(plain[0], plain[2]);  // still the orange picture
    EXPECT_GT(tuned[2], tuned[0]);  // already the blue one
}

}  // namespace
}  // namespace tp::player

namespace tp::player {
namespace {

// The player says when TIDEPOOL_DECODE_AHEAD holds a value the module does
// not know (and so ignores); the words it knows pass without a word.
TEST(RecordMode, AnUnknownDecodeAheadValueIsWarnedOf) {
    TempDir tmp;
    const std::string warning =
        "tidepool: warning: TIDEPOOL_DECODE_AHEAD=maybe is not 0, off, false or no, so pictures "
        "are still decoded ahead\n";
    for (const std::string value : {"maybe", "OFF", "no", "", "1"}) {
        SCOPED_TRACE(value);
        const std::string log = tmp.path + "/log";
        EXPECT_EQ(test::Run({TIDEPOOL_PLAYER_BIN, "--record", tmp.path + "/o", "--frames", "1",
                             "--size", "32x18"},
                            30000, {"TIDEPOOL_DECODE_AHEAD=" + value}, log),
                  0);
        EXPECT_EQ(ReadFile(log), value == "maybe" ? warning : "");
    }
}

// Decoding ahead changes no byte of a recording, over several cross-fades;
// --stats reports the module's frame times at the end.
TEST(RecordMode, DecodeAheadOnAndOffRecordTheSame) {
    TempDir tmp;
    const auto record = [&](const std::string& out, const std::string& ahead) {
        return test::Run({TIDEPOOL_PLAYER_BIN, "--record", out, "--frames", "400", "--fps", "5",
                          "--seed", "77", "--size", "48x27", "--dump-targets", "--stats"},
                         120000, {"TIDEPOOL_DECODE_AHEAD=" + ahead}, tmp.path + "/log-" + ahead);
    };
    ASSERT_EQ(record(tmp.path + "/on", "1"), 0) << test::ReadFile(tmp.path + "/log-1");
    ASSERT_EQ(record(tmp.path + "/off", "0"), 0) << test::ReadFile(tmp.path + "/log-0");
    const auto on = Files(tmp.path + "/on"), off = Files(tmp.path + "/off");
    EXPECT_EQ(on.size(), 800u);
    EXPECT_TRUE(on == off);
    const std::string log = test::ReadFile(tmp.path + "/log-1");
    EXPECT_NE(log.find("module frames 400: median "), std::string::npos) << log;
    EXPECT_NE(log.find("over 16.7 ms: "), std::string::npos) << log;
}

}  // namespace
}  // namespace tp::player

namespace tp::player {
namespace {

// The library over the bundled pictures is the module's catalogue: the
// same draws, the same bytes, across the first cross-fade.
TEST(RecordMode, TheLibraryOfAFlatFolderRecordsAsTheModule) {
    TempDir tmp;
    for (const char* seed : {"7", "11"}) {
        const auto record = [&](const std::string& out, bool flat) {
            std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN,
                                             "--record",
                                             out,
                                             "--frames",
                                             "300",
                                             "--fps",
                                             "12",
                                             "--seed",
                                             seed,
                                             "--size",
                                             "32x18",
                                             "--dump-targets"};
            if (flat) argv.push_back("--flat");
            return test::Run(argv, 120000, {}, tmp.path + "/log");
        };
        const std::string library = tmp.path + "/library-" + seed,
                          flat = tmp.path + "/flat-" + seed;
        ASSERT_EQ(record(library, false), 0) << test::ReadFile(tmp.path + "/log");
        ASSERT_EQ(record(flat, true), 0) << test::ReadFile(tmp.path + "/log");
        const auto a = Files(library), b = Files(flat);
        EXPECT_EQ(a.size(), 600u);
        EXPECT_TRUE(a == b) << "seed " << seed;
    }
}

// Pictures kept in folders, in three formats the module does not read: the
// library shows them, the module's catalogue (--flat) finds none.
TEST(RecordMode, ANestedLibraryOfThreeFormatsIsShown) {
    TempDir tmp;
    const std::string pictures = tmp.path + "/Pictures";
    std::filesystem::create_directories(pictures + "/2023/trip");
    std::filesystem::create_directories(pictures + "/screenshots");
    std::vector<uint8_t> red(64 * 48 * 3);
    for (size_t i = 0; i < red.size(); i += 3) red[i] = 220;
    ASSERT_TRUE(WritePng(pictures + "/screenshots/shot.png", red.data(), 64, 48, 3, nullptr));
    std::filesystem::copy_file(std::string(TIDEPOOL_SOURCE_PICTURES) + "/lagoon.jpg",
                               pictures + "/2023/trip/IMG_0001.JPEG");
    std::filesystem::copy_file(std::string(TIDEPOOL_SOURCE_PICTURES) + "/reef.tga",
                               pictures + "/2023/reef.tga");
    const auto record = [&](const std::string& out, bool flat) {
        std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN,
                                         "--record",
                                         out,
                                         "--frames",
                                         "320",
                                         "--fps",
                                         "12",
                                         "--seed",
                                         "3",
                                         "--size",
                                         "32x18",
                                         "--images",
                                         pictures,
                                         "--stats"};
        if (flat) argv.push_back("--flat");
        return test::Run(argv, 120000, {}, out + ".log");
    };
    ASSERT_EQ(record(tmp.path + "/library", false), 0) << ReadFile(tmp.path + "/library.log");
    ASSERT_EQ(record(tmp.path + "/flat", true), 0) << ReadFile(tmp.path + "/flat.log");
    const auto mean = [](const std::string& path) {
        std::string rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(ReadPngRgba(path, &rgba, &w, &h, nullptr)) << path;
        double sum = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            sum += uint8_t(rgba[i]) + uint8_t(rgba[i + 1]) + uint8_t(rgba[i + 2]);
        return sum / (w * h * 3.0);
    };
    EXPECT_GT(mean(tmp.path + "/library/frame-00010.png"), 15.0);
    EXPECT_GT(mean(tmp.path + "/library/frame-00320.png"), 15.0);  // after the first fade
    EXPECT_LT(mean(tmp.path + "/flat/frame-00010.png"), 1.0);
    const std::string log = ReadFile(tmp.path + "/library.log");
    EXPECT_NE(log.find("pictures: 3 in 4 folders"), std::string::npos) << log;
    EXPECT_NE(log.find("first frame "), std::string::npos) << log;
}

}  // namespace
}  // namespace tp::player

namespace tp::player {
namespace {

// Mean gradient magnitude of a view's luminance: the sum of the absolute
// differences to the right and below, per pixel. A stretched frame is soft,
// so its neighbours differ little.
double MeanGradient(const RecordedFrame& f) {
    const auto luma = [&](int x, int y) {
        const uint8_t* p = f.view + (static_cast<size_t>(y) * f.width + x) * 3;
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    double sum = 0;
    for (int y = 0; y + 1 < f.height; ++y) {
        for (int x = 0; x + 1 < f.width; ++x) {
            const double here = luma(x, y);
            sum += std::abs(luma(x + 1, y) - here) + std::abs(luma(x, y + 1) - here);
        }
    }
    return sum / (static_cast<double>(f.width - 1) * (f.height - 1));
}

// A photo with detail at every scale: 2048 x 1536 of 16-pixel tiles in
// colours from a fixed generator.
test::Image Tiles() {
    test::Image image{2048, 1536, {}};
    image.pixels.resize(size_t{2048} * 1536);
    uint32_t state = 12345;
    std::vector<test::Rgba> tile(128 * 96);
    for (test::Rgba& c : tile) {
        state = state * 1103515245u + 12345u;
        c = {static_cast<uint8_t>(state >> 24), static_cast<uint8_t>(state >> 16),
             static_cast<uint8_t>(state >> 8), 255};
    }
    for (int y = 0; y < 1536; ++y)
        for (int x = 0; x < 2048; ++x)
            image.pixels[static_cast<size_t>(y) * 2048 + x] = tile[(y / 16) * 128 + x / 16];
    return image;
}

// The same moment at 1920 x 1080, as classic records it (the module's
// 256 x 256 frame stretched over the view) and as auto does (a frame of the
// view's size, pictures of 512 texels): auto's is sharper. Measured on a
// detailed photo: 1.51 times the gradient (seed 5, frame 30; full, with
// pictures of 1024, 1.88); held at 1.35. The trails soften both alike.
TEST_F(BundledRecording, AutoIsSharperThanClassicAtTheSameMoment) {
    const test::ScratchFolder folder;
    folder.Write("tiles.jpg", test::EncodeJpeg(Tiles(), test::JpegKind::Baseline));
    PrivateModuleDir photos;
    std::string error;
    ASSERT_TRUE(photos.Make(folder.path().c_str(), &error)) << error;
    settings.moduleDir = photos.path();
    settings.seed = 5;
    settings.width = 1920;
    settings.height = 1080;
    double gradient[2] = {};
    for (const bool automatic : {false, true}) {
        settings.detail = CoreDetail{.follow = automatic ? Detail::Auto : Detail::Classic};
        Record(30, [&](const RecordedFrame& f) {
            if (f.index == 30) gradient[automatic ? 1 : 0] = MeanGradient(f);
        });
    }
    ASSERT_GT(gradient[0], 0.0);
    EXPECT_GT(gradient[1] / gradient[0], 1.35)
        << "classic " << gradient[0] << ", auto " << gradient[1];
}

}  // namespace
}  // namespace tp::player
