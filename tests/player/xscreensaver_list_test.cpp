#include "player/xscreensaver_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/player/process.h"

namespace tp::player {
namespace {

// The defaults as Debian's XScreenSaver ships them, shortened.
const char kDefaults[] =
    "! XScreenSaver's app-defaults\n"
    "#error Do not run app-defaults files through xrdb!\n"
    "*mode:\t\t\trandom\n"
    "*programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "\t\t\t\tattraction --root\t\t\t    \\n\\\n"
    "\t\t\t\tsquirtorus --root\t\t\t    \\n\n"
    "\n"
    "*hacks.maze.name: Maze\n";

// A file as xscreensaver-settings writes it: the list ends on a line
// without a continuation, and settings follow.
const char kWrittenByXScreenSaver[] =
    "# XScreenSaver Preferences File\n"
    "# Written by xscreensaver-settings 6.06 for someone on Wed Dec 30 10:00:00 2026.\n"
    "# https://www.jwz.org/xscreensaver/man1.html\n"
    "\n"
    "timeout:\t0:10:00\n"
    "chooseRandomImages: True\n"
    "imageDirectory:\t~/Pictures\n"
    "mode:\t\trandom\n"
    "\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
    "  GL: \t\t\t\tsuperquadrics -root\t\t\t    \\n\\\n"
    "-\t\t\t\tattraction -root\t\t\t    \\n\\\n"
    "  GL: \t\t\t\tsquirtorus -root\t\t\t    \\n\n"
    "\n"
    "\n"
    "pointerHysteresis:  10\n";

// Our line, as the editor writes it.
const std::string kOurs = "\t\t\t\t\"Tidepool\"  tidepool --root\t\t\t    \\n";

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

int Edit(ListEdit edit, const std::string& home, const std::string& defaults) {
    std::FILE* sink = std::fopen("/dev/null", "w");
    const int code = EditXScreenSaverList(edit, home, defaults, sink, sink);
    std::fclose(sink);
    return code;
}

TEST(XScreenSaverList, AddsOnceKeepsTheRestAndRemovesAgain) {
    const std::string listed =
        "programs:\t\\\n\t\t\t\tmaze -root\t\\n\\\n" + kOurs + "\n\nmode: random\n";
    // Without the line: the same list, then ours added as its last entry.
    const std::string without = "lock: True\nprograms:\t\\\n\t\t\t\tmaze -root\t\\n\n";
    const std::string withoutAdded =
        "lock: True\nprograms:\t\\\n\t\t\t\tmaze -root\t\\n\\\n" + kOurs + "\n";
    std::string writtenAdded = kWrittenByXScreenSaver;
    const std::string lastEntry = "squirtorus -root\t\t\t    \\n\n";
    writtenAdded.replace(writtenAdded.find(lastEntry), lastEntry.size(),
                         "squirtorus -root\t\t\t    \\n\\\n" + kOurs + "\n");
    // A file with settings but no list of its own: the defaults' list joins.
    const std::string noList = "timeout:\t0:05:00\n";

    struct Case {
        const char* label;
        const char* file;  // null: no ~/.xscreensaver
        std::string before, added;
        bool link;  // ~/.xscreensaver is a link to dotfiles/xscreensaver
    };
    const Case cases[] = {
        {"no file", nullptr, "", "", false},
        {"a file with the line", "", listed, listed, false},
        {"a file without it", "", without, withoutAdded, false},
        {"a file XScreenSaver wrote", "", kWrittenByXScreenSaver, writtenAdded, false},
        {"a file with no list", "", noList, "", false},
        {"a symbolic link", "", kWrittenByXScreenSaver, writtenAdded, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir home;
        const std::string defaults = home.path + "/XScreenSaver";
        Write(defaults, kDefaults);
        const std::string file = home.path + "/.xscreensaver";
        const std::string backup = file + ".tidepool-backup";
        std::string real = file;
        if (c.link) {
            ASSERT_EQ(mkdir((home.path + "/dotfiles").c_str(), 0755), 0);
            real = home.path + "/dotfiles/xscreensaver";
            ASSERT_EQ(symlink("dotfiles/xscreensaver", file.c_str()), 0);
        }
        if (c.file != nullptr) {
            Write(real, c.before);
            ASSERT_EQ(chmod(real.c_str(), 0600), 0);
        }

        ASSERT_EQ(Edit(ListEdit::Add, home.path, defaults), 0);
        const std::string added = test::ReadFile(real);
        EXPECT_TRUE(ListsTidepool(added));
        if (!c.added.empty()) {
            EXPECT_EQ(added, c.added);
        }
        if (c.file == nullptr || c.before == noList) {
            // No hack of the defaults goes missing.
            for (const char* hack : {"maze --root", "- GL: \t\t\t\tsuperquadrics --root",
                                     "attraction --root", "squirtorus --root\t\t\t    \\n\\"})
                EXPECT_NE(added.find(hack), std::string::npos) << hack;
            EXPECT_EQ(added.find("*programs"), std::string::npos);
            EXPECT_EQ(added.find("hacks.maze"), std::string::npos);
        }
        if (c.before == noList) {
            EXPECT_EQ(added.compare(0, noList.size(), noList), 0);
        }
        if (c.file != nullptr && c.before != c.added) {
            EXPECT_EQ(test::ReadFile(backup), c.before);
        } else {
            EXPECT_FALSE(Exists(backup));  // nothing changed, or nothing to keep
        }
        if (c.file != nullptr) {
            struct stat st {};
            ASSERT_EQ(stat(real.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        struct stat link {};
        ASSERT_EQ(lstat(file.c_str(), &link), 0);
        EXPECT_EQ(S_ISLNK(link.st_mode), c.link);

        // Once: again changes nothing.
        ASSERT_EQ(Edit(ListEdit::Add, home.path, defaults), 0);
        EXPECT_EQ(test::ReadFile(real), added);

        // Taken away again: the file as it was, or the defaults' list alone.
        ASSERT_EQ(Edit(ListEdit::Remove, home.path, defaults), 0);
        const std::string removed = test::ReadFile(real);
        EXPECT_FALSE(ListsTidepool(removed));
        if (c.file != nullptr && c.before != listed && c.before != noList) {
            EXPECT_EQ(removed, c.before);
        }
        EXPECT_EQ(removed.find("tidepool --root"), std::string::npos);
        ASSERT_EQ(Edit(ListEdit::Remove, home.path, defaults), 0);
        EXPECT_EQ(test::ReadFile(real), removed);
        ASSERT_EQ(lstat(file.c_str(), &link), 0);
        EXPECT_EQ(S_ISLNK(link.st_mode), c.link);
    }
}

TEST(XScreenSaverList, WritesNothingWithoutXScreenSaversDefaults) {
    test::TempDir home;
    EXPECT_EQ(Edit(ListEdit::Add, home.path, home.path + "/missing"), 1);
    EXPECT_FALSE(Exists(home.path + "/.xscreensaver"));
    // Removing needs no defaults, and with no file there is nothing to do.
    EXPECT_EQ(Edit(ListEdit::Remove, home.path, home.path + "/missing"), 0);
    EXPECT_FALSE(Exists(home.path + "/.xscreensaver"));
}

TEST(XScreenSaverList, RecognisesTheHackInAnyEntryForm) {
    struct Case {
        const char* list;
        bool ours;
    };
    const Case cases[] = {
        {"programs: tidepool -root\n", true},
        {"programs: \\\n  - GL: \"Tidepool\" /usr/libexec/xscreensaver/tidepool --root \\n\n",
         true},
        {"programs: \\\n  maze -root \\n\\\n  tidepool --root --hold 9 \\n\n", true},
        {"programs: \\\n  maze -root \\n\\\n  tidepoolish --root \\n\n", false},
        {"programs: \\\n  \"tidepool\" maze -root \\n\n", false},
        // A comment, or another resource's continued line, is no list.
        {"! programs: tidepool\nmode: one\n", false},
        {"textLiteral: \\\nprograms: tidepool\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ListsTidepool(c.list), c.ours) << c.list;
}

TEST(XScreenSaverList, RemovesOursFromALineItShares) {
    std::string out, error;
    ASSERT_EQ(EditProgramsText(ListEdit::Remove,
                               "programs: \\\n\tmaze -root \\n tidepool -root \\n\\\n\tqix -root\n",
                               "", &out, &error),
              ListEditResult::Changed);
    EXPECT_EQ(out, "programs: \\\n\tmaze -root\\n\\\n\tqix -root\n");
    // The list's first line, which names the resource, stays.
    ASSERT_EQ(EditProgramsText(ListEdit::Remove, "programs: tidepool -root\nmode: one\n", "", &out,
                               &error),
              ListEditResult::Changed);
    EXPECT_EQ(out, "programs: \nmode: one\n");
}

}  // namespace
}  // namespace tp::player
