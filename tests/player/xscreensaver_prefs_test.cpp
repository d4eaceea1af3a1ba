/*
 * Writes a .xscreensaver file into a temporary home and checks the picture folder
 * XScreenSaverImageFolder returns and the warning it leaves. The first test varies the file's
 * contents and calls the function directly; the second varies the kind and size of the file and
 * calls it in a forked child, whose answer comes back through a pipe. Within a test the cases
 * share one path, so it is cleared before each.
 */
#include "player/xscreensaver_prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "tests/player/process.h"

namespace tp::player {
namespace {

TEST(XScreenSaverPrefs, ImageDirectoryOnlyWhenChosenAndLocal) {
    test::TempDir home;
    const std::string pics = home.path + "/Pictures";
    // The folder has to exist: a missing one gives an empty result, as the ~/Gone case expects.
    ASSERT_EQ(mkdir(pics.c_str(), 0755), 0);
    struct Case {
        const char* label;
        std::string file;  // null: no ~/.xscreensaver
        std::string expected;
    };
    // The tilde cases expect pics, so ~ has to expand to the home passed in the call. In the
    // continued-lines case each trailing backslash joins the next line to programs, and the empty
    // line ends that value; random images are then on but no imageDirectory was set, hence the
    // empty result.
    const Case cases[] = {
        {"absolute folder", "chooseRandomImages:\tTrue\nimageDirectory:\t" + pics + "\n", pics},
        {"tilde, settings in any order, odd case",
         "imageDirectory:  ~/Pictures  \n  chooseRandomImages: true\n", pics},
        {"random images off", "chooseRandomImages:\tFalse\nimageDirectory:\t" + pics + "\n", ""},
        {"no chooseRandomImages", "imageDirectory:\t" + pics + "\n", ""},
        {"a URL is never fetched",
         "chooseRandomImages:\tTrue\nimageDirectory:\thttps://example.com/feed.rss\n", ""},
        {"missing folder", "chooseRandomImages:\tTrue\nimageDirectory:\t~/Gone\n", ""},
        {"relative name", "chooseRandomImages:\tTrue\nimageDirectory:\tPictures\n", ""},
        // Inside another resource's continued lines, a key is only text.
        {"continued lines",
         "programs:\t\\\n imageDirectory: " + pics + " \\n\\\n\nchooseRandomImages:\tTrue\n", ""},
        {"no file", "", ""},
        // XScreenSaver's own syntax, as it writes and reads it.
        {"a space before the colon", "chooseRandomImages :\tTrue\nimageDirectory :\t" + pics + "\n",
         pics},
        {"the *resource form", "*chooseRandomImages: True\n*imageDirectory: ~/Pictures\n", pics},
        {"the program's name before it",
         "xscreensaver.chooseRandomImages: on\nXScreenSaver*imageDirectory: ~/Pictures\n", pics},
        {"chooseRandomImages: 1", "chooseRandomImages: 1\nimageDirectory: ~/Pictures\n", pics},
        {"chooseRandomImages: yes", "chooseRandomImages: yes\nimageDirectory: ~/Pictures\n", pics},
        {"chooseRandomImages: On", "chooseRandomImages: On\nimageDirectory: ~/Pictures\n", pics},
        {"chooseRandomImages: 0", "chooseRandomImages: 0\nimageDirectory: ~/Pictures\n", ""},
        {"a value on a continued line",
         "chooseRandomImages: True\nimageDirectory:\t\\\n\t" + pics + "\n", pics},
        {"comments", "! imageDirectory: /\nchooseRandomImages: True\n# x\nimageDirectory: " + pics,
         pics},
        // A NUL ends the value, as in XScreenSaver's C strings: the folder
        // used and the folder named are one.
        {"a NUL inside the value",
         "chooseRandomImages: True\nimageDirectory: " + pics + std::string(1, '\0') + "/x\n", pics},
    };
    for (const Case& c : cases) {
        const std::string path = home.path + "/.xscreensaver";
        std::remove(path.c_str());
        // An empty string writes nothing, so the path stays absent. The temporary stream is closed
        // at the end of the statement, which puts the text on disk before the call below.
        if (!c.file.empty()) std::ofstream(path) << c.file;
        std::string warning;
        EXPECT_EQ(XScreenSaverImageFolder(home.path, &warning), c.expected) << c.label;
        // A folder that is turned down for its value, such as a URL or a missing one, is passed
        // over silently.
        EXPECT_EQ(warning, "") << c.label;
    }
}

// Only a regular file of at most 1 MiB is read; anything else is ignored at
// once with a warning, and the bundled pictures are shown. Each case runs in
// a child under a deadline, since a blocking or endless read would hang.
TEST(XScreenSaverPrefs, SpecialOrHugeFilesAreIgnoredWithAWarning) {
    test::TempDir home;
    const std::string pics = home.path + "/Pictures";
    ASSERT_EQ(mkdir(pics.c_str(), 0755), 0);
    // Valid settings, so an empty folder in the two oversized cases can only come from the size
    // limit.
    const std::string settings = "chooseRandomImages: True\nimageDirectory: " + pics + "\n";
    const std::string path = home.path + "/.xscreensaver";
    struct Case {
        const char* label;
        std::function<void()> make;
        const char* warning;  // null: read, and the folder taken
    };
    const Case cases[] = {
        {"/dev/urandom", [&] { EXPECT_EQ(symlink("/dev/urandom", path.c_str()), 0); },
         "is not a regular file"},
        {"/dev/zero", [&] { EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0); },
         "is not a regular file"},
        {"a FIFO", [&] { mkfifo(path.c_str(), 0600); }, "is not a regular file"},
        {"an 8 GB sparse file",
         [&] {
             std::ofstream(path) << settings;
             // Extends the file to 8,589,934,592 bytes with a hole that takes no disk space. The
             // braces make the shift happen in off_t, as 8 << 30 overflows an int.
             EXPECT_EQ(truncate(path.c_str(), off_t{8} << 30), 0);
         },
         "is larger than 1 MiB"},
        {"1 MiB and a byte",
         [&] {
             // Blank lines pad the file to 1,048,577 bytes, one past the limit, without changing
             // the settings.
             std::ofstream(path) << settings << std::string((1 << 20) + 1 - settings.size(), '\n');
         },
         "is larger than 1 MiB"},
        {"1 MiB exactly",
         [&] { std::ofstream(path) << settings << std::string((1 << 20) - settings.size(), '\n'); },
         nullptr},
        {"a link to a regular file",
         [&] {
             std::ofstream(home.path + "/real") << settings;
             EXPECT_EQ(symlink((home.path + "/real").c_str(), path.c_str()), 0);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes a link itself, not its target. Left in place, it would make the next symlink()
        // fail, or send the next case's text through to the old target.
        std::remove(path.c_str());
        c.make();
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        test::Child child;
        child.pid = fork();
        // The child sends folder, newline, warning, and reports a short write as exit code 1.
        // _exit skips the exit handlers and stdio buffers copied from the test process.
        if (child.pid == 0) {
            std::string warning;
            const std::string folder = XScreenSaverImageFolder(home.path, &warning);
            const std::string said = folder + "\n" + warning;
            _exit(write(out[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0
                                                                                               : 1);
        }
        // The read loop below ends only when no write end is open, so the parent has to close its
        // own copy first.
        close(out[1]);
        EXPECT_EQ(test::WaitFor(&child, 5000), 0) << "the read hung";
        std::string said;
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof(buffer))) > 0;)
            said.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        // A refused file gives "\n" plus the warning, which splits into an empty folder and the
        // text. With no output at all, find returns npos, npos + 1 wraps to 0, and both parts are
        // empty.
        const std::string folder = said.substr(0, said.find('\n'));
        const std::string warning = said.substr(said.find('\n') + 1);
        if (c.warning == nullptr) {
            EXPECT_EQ(folder, pics);
            EXPECT_EQ(warning, "");
        } else {
            EXPECT_EQ(folder, "");
            EXPECT_EQ(warning, path + " " + c.warning + "; its picture folder is not used");
        }
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace tp::player
