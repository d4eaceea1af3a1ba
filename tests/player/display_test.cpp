// Window and hack mode on a real X server (the test runs under xvfb-run).
// gtest before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/player/process.h"

namespace tp::test {
namespace {

using Clock = std::chrono::steady_clock;

// An 8 x 8 picture of pure red, as a TGA.
void WriteRedTga(const std::string& path) {
    std::string tga(18, '\0');
    tga[2] = 2;             // uncompressed true colour
    tga[12] = tga[14] = 8;  // 8 x 8
    tga[16] = 24;           // B, G, R
    for (int i = 0; i < 64; ++i) tga += std::string("\x10\x10\xE0", 3);
    std::ofstream(path, std::ios::binary) << tga;
}

// The player's windows come and go on their own time: a window found by its
// name may not be mapped yet (BadMatch for a grab) or gone already
// (BadWindow). Such a request fails and the poll tries again, instead of
// Xlib's default handler ending the test.
extern "C" int IgnoreXError(::Display*, XErrorEvent*) {
    return 0;
}

class Display : public ::testing::Test {
  protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "no X display; run under xvfb-run";
        XSetErrorHandler(IgnoreXError);
        // The server destroys an ended child's windows in its own time; the
        // window counts below start once the last test's are gone.
        ASSERT_TRUE(Within(10000, [&] {
            return FindNamed(DefaultRootWindow(display_), "Tidepool") == 0;
        })) << "a window of an earlier test stays";
    }
    void TearDown() override {
        if (child_.pid > 0) WaitFor(&child_, 0);  // kills a child a failed test left
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    // Share of pixels in x0..w, y0..h of the window for which counts(r, g, b).
    double Share(Window w, int x0, int y0, int width, int height,
                 const std::function<bool(unsigned, unsigned, unsigned)>& counts) {
        XImage* image = XGetImage(display_, w, x0, y0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) return 0.0;
        long n = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                if (counts((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)) ++n;
            }
        }
        XDestroyImage(image);
        return static_cast<double>(n) / (static_cast<double>(width) * height);
    }

    // Share of pixels that are not black.
    double LitShare(Window w, int x0, int y0, int width, int height) {
        return Share(w, x0, y0, width, height,
                     [](unsigned r, unsigned g, unsigned b) { return r > 16 || g > 16 || b > 16; });
    }

    // Share of pixels whose red clearly outweighs green and blue.
    double RedShare(Window w, int width, int height) {
        return Share(w, 0, 0, width, height, [](unsigned r, unsigned g, unsigned b) {
            return r > 128 && r > 2 * g && r > 2 * b;
        });
    }

    // Polls until done() or the deadline.
    bool Within(int ms, const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (done()) return true;
            const timespec pause{0, 50 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        return done();
    }

    // The process that made a window, as the toolkit records it; 0 if unknown.
    long WindowPid(Window w) {
        const Atom property = XInternAtom(display_, "_NET_WM_PID", True);
        if (property == 0) return 0;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = 0;
        if (XGetWindowProperty(display_, w, property, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr && format == 32 && items == 1)
            pid = *reinterpret_cast<long*>(data);
        if (data != nullptr) XFree(data);
        return pid;
    }

    // The window of that name; with a pid, only one made by that process, so
    // a window of the previous child that the server has not yet destroyed
    // is never taken for the new one's.
    Window FindNamed(Window under, const char* name, pid_t pid = 0) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, under, &root, &parent, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            char* title = nullptr;
            if (XFetchName(display_, children[i], &title) && title != nullptr) {
                if (std::string(title) == name && (pid == 0 || WindowPid(children[i]) == pid))
                    found = children[i];
                XFree(title);
            }
            if (found == 0) found = FindNamed(children[i], name, pid);
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    // The window the current child made. SDL may replace its first window
    // with another when it makes its renderer, so callers look again on
    // every poll rather than keep the first one found.
    Window ChildWindow() { return FindNamed(DefaultRootWindow(display_), "Tidepool", child_.pid); }

    unsigned TopLevelCount() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        if (children != nullptr) XFree(children);
        return count;
    }

    // SIGTERM, then a prompt end that takes its private folder along; the
    // parent sees death by that signal, as a hack's parent expects.
    void ExpectPromptExit(int timeoutMs = 5000) {
        ASSERT_GT(child_.pid, 0);
        kill(child_.pid, SIGTERM);
        const int status = WaitForStatus(&child_, timeoutMs);
        EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
            << (status == -1        ? std::string("still running")
                : WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                    : "signal " + std::to_string(WTERMSIG(status)))
            << "\n"
            << Said();
        EXPECT_TRUE(std::filesystem::is_empty(tmp_.path)) << "the private folder is left behind";
    }

    // Until the child, run with args, is under way: a loaded module's
    // private folder made (just before its pictures are tried); else, the
    // in-process core being given its pictures at once, its window made, or
    // for --root its listening for the root's changes (which no other client
    // of this server does). False when none came within the deadline.
    bool WaitUntilStarted(const std::vector<std::string>& args) {
        const auto has = [&](const char* arg) {
            return std::find(args.begin(), args.end(), arg) != args.end();
        };
        if (has("--module"))
            return Within(30000, [&] { return !std::filesystem::is_empty(tmp_.path); });
        if (has("--root")) {
            return Within(30000, [&] {
                XWindowAttributes root{};
                return XGetWindowAttributes(display_, DefaultRootWindow(display_), &root) != 0 &&
                       (root.all_event_masks & StructureNotifyMask) != 0;
            });
        }
        return Within(30000, [&] { return ChildWindow() != 0; });
    }

    // The child's TMPDIR, where its private folder goes.
    std::string TmpEnv() { return "TMPDIR=" + tmp_.path; }

    // What the player said, for failure messages.
    std::string Said() { return ReadFile(log_.path + "/out"); }
    std::string LogPath() { return log_.path + "/out"; }

    ::Display* display_ = nullptr;
    Child child_;
    TempDir log_;
    TempDir tmp_;
};

TEST_F(Display, WindowModeDrawsFollowsResizesAndQuitsOnSigterm) {
    // Our own code's leaks are checked by the hack mode test and the
    // in-process tests.
    child_ = Spawn({TIDEPOOL_PLAYER_BIN, "--size", "320x200"}, {"XSCREENSAVER_WINDOW=", TmpEnv()},
                   LogPath());
    ASSERT_GT(child_.pid, 0);
    Window window = 0;
    EXPECT_TRUE(Within(15000,
                       [&] {
                           window = ChildWindow();
                           return window != 0 && LitShare(window, 0, 0, 320, 200) > 0.25;
                       }))
        << "lit share " << (window != 0 ? LitShare(window, 0, 0, 320, 200) : 0.0) << "\n"
        << Said();
    ASSERT_NE(window, 0u);
    // The core in-process is given its pictures: no private folder.
    EXPECT_TRUE(std::filesystem::is_empty(tmp_.path));
    // Drawn into, so the renderer's window: a bigger window gets a bigger
    // quad, as the player hands the new size over.
    XResizeWindow(display_, window, 400, 300);
    XSync(display_, False);
    EXPECT_TRUE(Within(10000, [&] { return LitShare(window, 320, 200, 80, 100) > 0.25; }))
        << "the grown part stays dark";
    ExpectPromptExit();
}

TEST_F(Display, HackModeDrawsIntoTheGivenWindowAndFollowsItsSize) {
    struct Case {
        const char* label;
        bool idOnCommandLine;  // else XSCREENSAVER_WINDOW, with -root beside it
        bool viaModule;        // the built module through its exports, not the player's core
        int side;              // a square first size, else 200 x 150
    };
    // A window of the frame's own size takes the frame straight, with no
    // scaling; the resize then scales it.
    for (const Case& c : {Case{"--window-id", true, false, 0},
                          Case{"XSCREENSAVER_WINDOW with -root", false, false, 0},
                          Case{"--module through the exports", true, true, 0},
                          Case{"a window of the frame's size", true, false, 256}}) {
        SCOPED_TRACE(c.label);
        const unsigned width = c.side > 0 ? static_cast<unsigned>(c.side) : 200u;
        const unsigned height = c.side > 0 ? static_cast<unsigned>(c.side) : 150u;
        const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, width,
                                             height, 0, 0, 0);
        XMapWindow(display_, w);
        XSync(display_, False);
        const unsigned before = TopLevelCount();
        char id[32];
        std::snprintf(id, sizeof(id), c.idOnCommandLine ? "0x%lx" : "%lu",
                      static_cast<unsigned long>(w));
        std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN};
        if (c.idOnCommandLine) {
            argv.insert(argv.end(), {"--window-id", id});
        } else {
            argv.push_back("-root");
        }
        if (c.viaModule) argv.insert(argv.end(), {"--module", TIDEPOOL_MODULE_LIB});
        child_ = Spawn(
            argv, {std::string("XSCREENSAVER_WINDOW=") + (c.idOnCommandLine ? "" : id), TmpEnv()},
            LogPath());
        ASSERT_GT(child_.pid, 0);

        const int w0 = static_cast<int>(width), h0 = static_cast<int>(height);
        EXPECT_TRUE(Within(15000, [&] { return LitShare(w, 0, 0, w0, h0) > 0.25; }))
            << "lit share " << LitShare(w, 0, 0, w0, h0) << "\n"
            << Said();
        EXPECT_EQ(TopLevelCount(), before) << "the hack made a window of its own";

        XResizeWindow(display_, w, 320, 240);
        XSync(display_, False);
        EXPECT_TRUE(Within(10000, [&] { return LitShare(w, 200, 150, 120, 90) > 0.25; }))
            << "the grown part stays dark";

        ExpectPromptExit();
        XDestroyWindow(display_, w);
        XSync(display_, False);
    }
}

// Named quoted, and only so: the loader's own text carries the name raw.
TEST_F(Display, AModuleThatCannotBeLoadedIsNamed) {
    struct Case {
        std::string file, shown;
    };
    const Case cases[] = {
        {"no such module.so", "'" + tmp_.path + "/no such module.so'"},
        {"\x1B]0;retitled\a.so", "'" + tmp_.path + "/'$'\\033'']0;retitled'$'\\a''.so'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::Run({TIDEPOOL_PLAYER_BIN, "--root", "--module", tmp_.path + "/" + c.file},
                            15000, {"XSCREENSAVER_WINDOW=", TmpEnv()}, LogPath()),
                  1);
        EXPECT_NE(Said().find("cannot load " + c.shown + ": "), std::string::npos) << Said();
        EXPECT_EQ(Said().find('\x1B'), std::string::npos) << Said();
        const std::string said = Said(), raw = tmp_.path + "/" + c.file;
        const size_t at = said.find(raw);
        EXPECT_TRUE(at == std::string::npos || said.find(raw, at + 1) == std::string::npos)
            << "named twice: " << said;
    }
}

TEST_F(Display, HackModeShowsThePictureFolderChosenForXScreenSaver) {
    // A home whose XScreenSaver settings name a folder of one red picture.
    TempDir home;
    const std::string pics = home.path + "/Red Pictures";
    std::filesystem::create_directory(pics);
    WriteRedTga(pics + "/red.tga");
    std::ofstream(home.path + "/.xscreensaver")
        << "chooseRandomImages:\tTrue\nimageDirectory:\t~/Red Pictures\n";

    const Window w =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 160, 120, 0, 0, 0);
    XMapWindow(display_, w);
    XSync(display_, False);
    char id[32];
    std::snprintf(id, sizeof(id), "0x%lx", static_cast<unsigned long>(w));
    child_ = Spawn({TIDEPOOL_PLAYER_BIN, "-window-id", id},
                   {"XSCREENSAVER_WINDOW=", "HOME=" + home.path, TmpEnv()}, LogPath());
    EXPECT_TRUE(Within(15000, [&] { return RedShare(w, 160, 120) > 0.9; }))
        << "red share " << RedShare(w, 160, 120) << "\n"
        << Said();
    ExpectPromptExit();
    XDestroyWindow(display_, w);
    XSync(display_, False);
}

// Never a silent black screen: a folder that gives no picture is replaced
// by the bundled pictures, and a note at the bottom says which folder, and
// how to learn why, in black and white over the view.
TEST_F(Display, AFolderThatShowsNothingGivesTheBundledPicturesWithANote) {
    struct Case {
        const char* label;
        const char* file;    // made in the folder, with junk in it
        const char* folder;  // a subfolder made in it
        bool viaModule;
    };
    const Case cases[] = {
        {"only a damaged picture", "photo.jpg", nullptr, false},
        {"only a subfolder", nullptr, "2025", false},
        {"an empty folder", nullptr, nullptr, false},
        {"a damaged picture, through --module", "photo.jpg", nullptr, true},
        // A library: a good picture in a subfolder is shown, with no note.
        {"a picture in a subfolder", "2025/red.tga", "2025", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir pics;
        if (c.folder != nullptr) std::filesystem::create_directory(pics.path + "/" + c.folder);
        const bool good = c.folder != nullptr && c.file != nullptr;
        if (good) {
            WriteRedTga(pics.path + "/" + c.file);
        } else if (c.file != nullptr) {
            std::ofstream(pics.path + "/" + c.file) << "not a picture";
        }
        const Window w =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 320, 240, 0, 0, 0);
        XMapWindow(display_, w);
        XSync(display_, False);
        char id[32];
        std::snprintf(id, sizeof(id), "0x%lx", static_cast<unsigned long>(w));
        std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN, "-window-id", id, "--images",
                                         pics.path};
        if (c.viaModule) argv.insert(argv.end(), {"--module", TIDEPOOL_MODULE_LIB});
        child_ = Spawn(argv, {"XSCREENSAVER_WINDOW=", TmpEnv()}, LogPath());
        ASSERT_GT(child_.pid, 0);
        // The picture above the note, and the note's white letters on black.
        const auto white = [](unsigned r, unsigned g, unsigned b) {
            return r > 240 && g > 240 && b > 240;
        };
        const auto black = [](unsigned r, unsigned g, unsigned b) { return r + g + b == 0; };
        if (good) {
            EXPECT_TRUE(Within(15000, [&] { return RedShare(w, 320, 240) > 0.9; })) << Said();
            EXPECT_EQ(Said().find("can be shown"), std::string::npos) << Said();
            ExpectPromptExit();
            XDestroyWindow(display_, w);
            continue;
        }
        EXPECT_TRUE(Within(15000,
                           [&] {
                               return LitShare(w, 0, 0, 320, 150) > 0.5 &&
                                      Share(w, 4, 212, 200, 20, white) > 0.05 &&
                                      Share(w, 4, 212, 200, 20, black) > 0.3;
                           }))
            << "lit share " << LitShare(w, 0, 0, 320, 150) << ", note white "
            << Share(w, 4, 212, 200, 20, white) << "\n"
            << Said();
        EXPECT_NE(Said().find("can be shown, so the bundled pictures are shown instead; tidepool "
                              "--check " +
                              pics.path + " says why"),
                  std::string::npos)
            << Said();
        ExpectPromptExit();
        XDestroyWindow(display_, w);
        XSync(display_, False);
    }
}

// Broken files at the top and a renamed video in a subfolder: every run, in
// window and hack mode alike, falls back within a few seconds (a missed
// entry would wait for the next pick, 20 s on, or for ever); with a good
// picture below the broken ones, that picture shows instead. Repeated, so
// that the order the walk and the picks meet in cannot hide a miss.
TEST_F(Display, BrokenFilesFallBackOrShowTheGoodPictureEveryRun) {
    struct Tree {
        const char* label;
        bool video;  // a renamed .mp4 in a subfolder
        bool good;   // a good picture in that subfolder
    };
    const Tree trees[] = {
        {"five broken files and a renamed video below", true, false},
        {"five broken files only", false, false},
        {"five broken files and a good picture below", false, true},
    };
    constexpr int kRuns = 3;
    for (const Tree& tree : trees) {
        TempDir pics;
        for (const char* name : {"a.jpg", "b.png", "c.bmp", "d.heic", "e.webp"})
            std::ofstream(pics.path + "/" + name) << "not a picture";
        std::filesystem::create_directory(pics.path + "/2025");
        // An MP4's first box, "ftyp", under a picture's name.
        if (tree.video) {
            std::ofstream(pics.path + "/2025/clip.jpg", std::ios::binary)
                << std::string("\0\0\0\x18", 4) << "ftypmp42" << std::string(200, '\x01');
        }
        if (tree.good) WriteRedTga(pics.path + "/2025/red.tga");
        for (const bool hack : {false, true}) {
            for (int run = 1; run <= kRuns; ++run) {
                SCOPED_TRACE(std::string(tree.label) +
                             (hack ? ", hack mode, run " : ", window mode, run ") +
                             std::to_string(run));
                Window given = 0;
                std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN, "--images", pics.path};
                if (hack) {
                    given = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 320,
                                                240, 0, 0, 0);
                    XMapWindow(display_, given);
                    XSync(display_, False);
                    char id[32];
                    std::snprintf(id, sizeof(id), "0x%lx", static_cast<unsigned long>(given));
                    argv.insert(argv.end(), {"-window-id", id});
                } else {
                    argv.insert(argv.end(), {"--size", "320x240"});
                }
                child_ = Spawn(argv, {"XSCREENSAVER_WINDOW=", TmpEnv()}, LogPath());
                ASSERT_GT(child_.pid, 0);
                const auto view = [&] { return hack ? given : ChildWindow(); };
                if (tree.good) {
                    EXPECT_TRUE(Within(10000, [&] {
                        const Window w = view();
                        return w != 0 && RedShare(w, 320, 240) > 0.9;
                    })) << Said();
                    EXPECT_EQ(Said().find("can be shown"), std::string::npos) << Said();
                } else {
                    EXPECT_TRUE(Within(10000, [&] {
                        const Window w = view();
                        return Said().find("so the bundled pictures are shown instead") !=
                                   std::string::npos &&
                               w != 0 && LitShare(w, 0, 0, 320, 150) > 0.5;
                    })) << Said();
                }
                ExpectPromptExit();
                if (given != 0) XDestroyWindow(display_, given);
                XSync(display_, False);
                // The next run's window count starts once this one's are gone.
                ASSERT_TRUE(Within(10000, [&] {
                    return FindNamed(DefaultRootWindow(display_), "Tidepool") == 0;
                }));
            }
        }
    }
}

// -delay caps the frame rate, as XScreenSaver's Frame rate slider means it:
// 100 ms between frames gives at most ten a second, well below the hack's
// own 60. Counted by --stats over the same stretch of time for both.
TEST_F(Display, DelayCapsTheFrameRate) {
    const Window w =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 64, 48, 0, 0, 0);
    XMapWindow(display_, w);
    XSync(display_, False);
    char id[32];
    std::snprintf(id, sizeof(id), "0x%lx", static_cast<unsigned long>(w));
    const auto framesIn = [&](const char* delay, int ms) {
        child_ = Spawn({TIDEPOOL_PLAYER_BIN, "-window-id", id, "-delay", delay, "--stats"},
                       {"XSCREENSAVER_WINDOW=", TmpEnv()}, LogPath());
        // From the first frame drawn, so that the start is not counted.
        EXPECT_TRUE(Within(15000, [&] { return LitShare(w, 0, 0, 64, 48) > 0.25; })) << Said();
        const auto started = Clock::now();
        const timespec pause{ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
        kill(child_.pid, SIGTERM);
        WaitFor(&child_, 5000);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        const std::string said = Said();
        const size_t at = said.find("module frames ");
        EXPECT_NE(at, std::string::npos) << said;
        return std::make_pair(at == std::string::npos ? -1L : std::atol(said.c_str() + at + 14),
                              seconds);
    };
    const auto [capped, cappedSeconds] = framesIn("100000", 2000);
    const auto [free, freeSeconds] = framesIn("0", 2000);
    // The frames before the first lit one and the last one are counted too:
    // a few over ten a second from the start.
    EXPECT_LE(capped, static_cast<long>(cappedSeconds * 10) + 15);
    EXPECT_GT(free, capped * 2) << "without the cap it runs faster (" << freeSeconds << " s)";
    XDestroyWindow(display_, w);
    XSync(display_, False);
}

// A quit signal that comes while the player is still starting (for a loaded
// module, as soon as its private folder is made) still ends it cleanly with
// nothing left behind.
TEST_F(Display, ASignalDuringTheStartLeavesNothingBehind) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--root"}, std::vector<std::string>{"--size", "160x100"},
          std::vector<std::string>{"--root", "--module", TIDEPOOL_MODULE_LIB}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        child_ = Spawn(argv, {"XSCREENSAVER_WINDOW=", TmpEnv()}, LogPath());
        ASSERT_GT(child_.pid, 0);
        EXPECT_TRUE(WaitUntilStarted(args)) << Said();
        ExpectPromptExit(15000);
    }
}

// An RLE-compressed 8-bit BMP of about a megabyte that the loader expands
// to 134 megapixels: most of a second of decoding that nothing interrupts.
void WriteSlowBmp(const std::string& path) {
    const uint32_t w = 11576, h = 11576;
    std::string rows;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; x += 255) {
            rows += static_cast<char>(std::min<uint32_t>(255, w - x));
            rows += static_cast<char>((x / 255 + y / 64) & 255);
        }
        rows += std::string(2, '\0');  // end of line
    }
    rows += std::string("\0\1", 2);  // end of picture
    const uint32_t offset = 14 + 40 + 1024;
    std::string file(offset, '\0');
    const auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, offset + static_cast<uint32_t>(rows.size()), 4);
    put(10, offset, 4);
    put(14, 40, 4);
    put(18, w, 4);
    put(22, h, 4);
    put(26, 1, 2);
    put(28, 8, 2);
    put(30, 1, 4);  // RLE8
    put(34, static_cast<uint32_t>(rows.size()), 4);
    put(46, 256, 4);
    for (uint32_t i = 0; i < 256; ++i) put(54 + 4 * i, i * 0x010101u, 4);
    std::ofstream(path, std::ios::binary) << file << rows;
}

// SIGTERM while the start and the first frame sit in decodes of a slow
// picture: the player still ends at once (the bound here is generous; the
// benchmark measures it), by the signal, with its folder gone.
TEST_F(Display, ASignalDuringASlowDecodeEndsThePlayerPromptly) {
    TempDir pics;
    WriteSlowBmp(pics.path + "/slow.bmp");
    struct Case {
        const char* label;
        std::vector<std::string> args;
        const char* decodeAhead;
    };
    const Case cases[] = {
        {"hack", {"--root"}, "1"},
        {"hack, decoding ahead off", {"--root"}, "0"},
        {"hack --module", {"--root", "--module", TIDEPOOL_MODULE_LIB}, "1"},
        {"hack --module, decoding ahead off", {"--root", "--module", TIDEPOOL_MODULE_LIB}, "0"},
        {"window", {"--size", "160x100"}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& left : std::filesystem::directory_iterator(tmp_.path))
            std::filesystem::remove_all(left.path());  // a failed row's, so each row sees its own
        std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN, "--images", pics.path};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        child_ = Spawn(argv,
                       {"XSCREENSAVER_WINDOW=", TmpEnv(),
                        std::string("TIDEPOOL_DECODE_AHEAD=") + c.decodeAhead},
                       LogPath());
        ASSERT_GT(child_.pid, 0);
        EXPECT_TRUE(WaitUntilStarted(c.args)) << Said();
        ExpectPromptExit(700);
    }
}

// A window never outgrows the display (640 x 480 here): a bigger request
// is scaled down to fit with a note, and fullscreen takes the display.
TEST_F(Display, WindowSizeIsLimitedToTheDisplay) {
    struct Case {
        std::vector<std::string> args;
        int width, height;
        const char* note;
    };
    const Case cases[] = {
        {{"--size", "4000x3000"}, 640, 480, "the window is 640x480, not 4000x3000"},
        {{"--size", "3000x400"}, 640, 85, "the window is 640x85, not 3000x400"},
        {{"--fullscreen", "--size", "4000x3000"}, 640, 480, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        child_ = Spawn(argv, {"XSCREENSAVER_WINDOW=", TmpEnv()}, LogPath());
        ASSERT_GT(child_.pid, 0);
        XWindowAttributes attributes{};
        const auto size = [&] {
            const Window window = ChildWindow();
            return window != 0 && XGetWindowAttributes(display_, window, &attributes) != 0 &&
                   attributes.width == c.width && attributes.height == c.height;
        };
        EXPECT_TRUE(Within(15000, size)) << attributes.width << "x" << attributes.height << "\n"
                                         << Said();
        EXPECT_NE(Said().find(c.note), std::string::npos) << Said();
        ExpectPromptExit();
    }
}

// A server of our own that the test can take away: Xvfb picks a free
// display and writes its number to its standard output.
struct OwnServer {
    OwnServer() {
        child = Spawn(
            {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "320x240x24", "-nolisten", "tcp"},
            {}, dir.path + "/out");
        for (int waited = 0; waited < 10000 && name.empty(); waited += 50) {
            const std::string said = ReadFile(dir.path + "/out");
            size_t start = 0;
            for (size_t end; (end = said.find('\n', start)) != std::string::npos; start = end + 1) {
                const std::string line = said.substr(start, end - start);
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    name = ":" + line;
            }
            const timespec pause{0, 50 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    ~OwnServer() { Stop(); }
    void Stop() {
        if (child.pid > 0) kill(child.pid, SIGKILL);
        WaitFor(&child, 5000);
    }
    TempDir dir;
    Child child;
    std::string name;  // ":N", empty when the server did not come up
};

// The X server going away mid-run ends the player with a word and without
// leaving its private folder behind.
TEST_F(Display, LosingTheServerRemovesThePrivateFolder) {
    struct Case {
        const char* mode;
        std::vector<std::string> args;
        const char* window;  // the window it draws, by name; null: the root
        int width, height;
    };
    for (const Case& c :
         {Case{"hack", {"--root"}, nullptr, 320, 240},
          Case{"hack --module", {"--root", "--module", TIDEPOOL_MODULE_LIB}, nullptr, 320, 240},
          Case{"window", {"--size", "160x100"}, "Tidepool", 160, 100}}) {
        SCOPED_TRACE(c.mode);
        OwnServer server;
        ASSERT_FALSE(server.name.empty()) << ReadFile(server.dir.path + "/out");
        std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        child_ =
            Spawn(argv, {"DISPLAY=" + server.name, "XSCREENSAVER_WINDOW=", TmpEnv()}, LogPath());
        ASSERT_GT(child_.pid, 0);
        // Taken away once it draws: its start, and the handler for the loss,
        // are behind it then, however slowly a loaded machine got there.
        ::Display* const fixtureDisplay = display_;
        display_ = XOpenDisplay(server.name.c_str());
        const bool drawing =
            display_ != nullptr && Within(30000, [&] {
                const Window root = DefaultRootWindow(display_);
                const Window w = c.window != nullptr ? FindNamed(root, c.window, child_.pid) : root;
                return w != 0 && LitShare(w, 0, 0, c.width, c.height) > 0.25;
            });
        if (display_ != nullptr) XCloseDisplay(display_);  // before the server goes
        display_ = fixtureDisplay;
        EXPECT_TRUE(drawing) << "not drawing\n" << Said();
        server.Stop();
        EXPECT_EQ(WaitFor(&child_, 5000), 1) << Said();
        EXPECT_NE(Said().find("lost the display " + server.name), std::string::npos) << Said();
        EXPECT_TRUE(std::filesystem::is_empty(tmp_.path)) << "the private folder is left behind";
    }
}

}  // namespace
}  // namespace tp::test
