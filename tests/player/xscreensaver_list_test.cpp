#include "player/xscreensaver_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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
        // The shell runs it: a word setting the environment comes first.
        {"programs: TIDEPOOL_SIMD=sse2 tidepool --root\n", true},
        {"programs: \\\n  GL: \"Tidepool\" env A=1 B_2= /usr/bin/tidepool -root \\n\n", true},
        {"programs: X=tidepool maze -root\n", false},
        {"programs: 1X=y tidepool -root\n", false},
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

// The entries of the programs: list as XScreenSaver reads them: a line that
// ends in a backslash goes on with the next one, whatever that is, and "\n"
// escapes part the entries.
std::vector<std::string> XrmEntries(const std::string& text) {
    std::string joined;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        } else if (text[i] == '\\' && i + 2 < text.size() && text[i + 1] == '\r' &&
                   text[i + 2] == '\n') {
            i += 2;
        } else {
            joined += text[i];
        }
    }
    std::vector<std::string> entries;
    size_t at = joined.find("programs:");
    if (at == std::string::npos) return entries;
    const std::string value = joined.substr(at + 9, joined.find('\n', at) - at - 9);
    for (size_t start = 0; start <= value.size();) {
        size_t end = value.find("\\n", start);
        if (end == std::string::npos) end = value.size();
        std::string entry = value.substr(start, end - start);
        const size_t first = entry.find_first_not_of(" \t\r");
        if (first != std::string::npos)
            entries.push_back(entry.substr(first, entry.find_last_not_of(" \t\r") - first + 1));
        start = end + 2;
    }
    return entries;
}

// However the list ends, ours is added as an entry of its own, once, and
// removing it gives back the text byte for byte, CR LF ends and all.
TEST(XScreenSaverList, AddsAWholeEntryHoweverTheListEnds) {
    const std::string ours = "\"Tidepool\"  tidepool --root";
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> before;  // its entries
    };
    std::string crlf;
    for (const char c : std::string(kWrittenByXScreenSaver))
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    const Case cases[] = {
        {"last entry continued, no \\n",
         "programs: \\\n\tmaze -root \\n\\\n\tqix -root \\\n",
         {"maze -root", "qix -root"}},
        {"last line \\n\\ at the end of the file",
         "programs: \\\n\tmaze -root \\n\\\n",
         {"maze -root"}},
        {"continued into a blank line",
         "programs: \\\n\tqix -root \\\n\nmode: one\n",
         {"qix -root"}},
        {"one line, no newline at the end", "mode: one\nprograms: qix -root", {"qix -root"}},
        {"first line only, ended", "programs: qix -root \\n\nmode: one\n", {"qix -root"}},
        {"CR LF ends", crlf, XrmEntries(kWrittenByXScreenSaver)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(XrmEntries(c.text), c.before);
        std::string added, again, removed, error;
        ASSERT_EQ(EditProgramsText(ListEdit::Add, c.text, "", &added, &error),
                  ListEditResult::Changed);
        std::vector<std::string> want = c.before;
        want.push_back(ours);
        EXPECT_EQ(XrmEntries(added), want) << added;
        EXPECT_EQ(EditProgramsText(ListEdit::Add, added, "", &again, &error),
                  ListEditResult::Unchanged);
        if (c.text == crlf) {  // no bare line feed crept in
            for (size_t at = added.find('\n'); at != std::string::npos;
                 at = added.find('\n', at + 1))
                EXPECT_EQ(added[at - 1], '\r') << added.substr(0, at);
        }
        ASSERT_EQ(EditProgramsText(ListEdit::Remove, added, "", &removed, &error),
                  ListEditResult::Changed);
        EXPECT_EQ(XrmEntries(removed), c.before);
        // Byte for byte where the list ended its last entry already.
        if (c.text.find("qix -root \\\n") == std::string::npos &&
            c.text.find("programs: qix -root") == std::string::npos) {
            EXPECT_EQ(removed, c.text);
        }
    }
}

// An entry written with the environment in front is ours: add leaves it,
// remove takes it out, so nothing lists a program that is gone.
TEST(XScreenSaverList, AnEntryWithAnEnvironmentPrefixIsOurs) {
    const std::string text =
        "programs: \\\n\tTIDEPOOL_SIMD=sse2 tidepool --root \\n\\\n\tqix -root \\n\n";
    std::string out, error;
    EXPECT_EQ(EditProgramsText(ListEdit::Add, text, "", &out, &error), ListEditResult::Unchanged);
    ASSERT_EQ(EditProgramsText(ListEdit::Remove, text, "", &out, &error), ListEditResult::Changed);
    EXPECT_EQ(XrmEntries(out), std::vector<std::string>{"qix -root"});
}

int EditWith(ListEdit edit, const std::string& home, const std::function<void()>& beforeRename,
             std::string* said = nullptr) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* sink = open_memstream(&text, &size);
    const int code =
        EditXScreenSaverList(edit, home, home + "/missing-defaults", sink, sink, beforeRename);
    std::fclose(sink);
    if (said != nullptr) said->assign(text, size);
    std::free(text);
    return code;
}

// XScreenSaver saving its settings between our read and our rename: the
// edit starts again from its save, and gives up, writing nothing, when the
// file keeps changing.
TEST(XScreenSaverList, ASaveDuringTheEditIsKept) {
    test::TempDir home;
    const std::string file = home.path + "/.xscreensaver";
    Write(file, kWrittenByXScreenSaver);
    std::string saved = kWrittenByXScreenSaver;
    saved.replace(saved.find("0:10:00"), 7, "0:25:00");
    int saves = 1;
    const auto save = [&] {
        if (saves-- > 0) Write(file, saved);
    };
    ASSERT_EQ(EditWith(ListEdit::Add, home.path, save), 0);
    const std::string now = test::ReadFile(file);
    EXPECT_NE(now.find("timeout:\t0:25:00"), std::string::npos) << now;
    EXPECT_TRUE(ListsTidepool(now));

    int n = 0;
    const auto keepSaving = [&] { Write(file, saved + "! save " + std::to_string(++n) + "\n"); };
    Write(file, kWrittenByXScreenSaver);
    unlink((file + ".tidepool-backup").c_str());
    std::string said;
    EXPECT_EQ(EditWith(ListEdit::Add, home.path, keepSaving, &said), 1);
    EXPECT_NE(said.find("kept changing"), std::string::npos) << said;
    EXPECT_EQ(test::ReadFile(file), saved + "! save " + std::to_string(n) + "\n");
    EXPECT_FALSE(Exists(file + ".tidepool-backup"));
}

// The backup is the file before the first edit, whatever came after: add
// then remove leaves it so, a refused edit never touches it, and it is never
// written through a link.
TEST(XScreenSaverList, TheBackupKeepsTheFileAsItWasBeforeTheFirstEdit) {
    test::TempDir home;
    const std::string file = home.path + "/.xscreensaver";
    const std::string backup = file + ".tidepool-backup";
    Write(file, kWrittenByXScreenSaver);
    ASSERT_EQ(EditWith(ListEdit::Add, home.path, {}), 0);
    ASSERT_EQ(EditWith(ListEdit::Remove, home.path, {}), 0);
    ASSERT_EQ(EditWith(ListEdit::Add, home.path, {}), 0);
    EXPECT_EQ(test::ReadFile(backup), kWrittenByXScreenSaver);

    // A link where the backup would go: left as it is, its target unread.
    unlink(backup.c_str());
    const std::string secret = home.path + "/secret";
    Write(secret, "not to be touched\n");
    ASSERT_EQ(symlink(secret.c_str(), backup.c_str()), 0);
    ASSERT_EQ(EditWith(ListEdit::Remove, home.path, {}), 0);
    EXPECT_EQ(test::ReadFile(secret), "not to be touched\n");
    unlink(backup.c_str());

    // Refused edits write no backup: too large, and two names (hard links).
    Write(file, std::string(2 << 20, 'x'));
    std::string said;
    EXPECT_EQ(EditWith(ListEdit::Add, home.path, {}, &said), 1);
    EXPECT_NE(said.find("larger than 1 MiB"), std::string::npos) << said;
    Write(file, kWrittenByXScreenSaver);
    const std::string other = home.path + "/xscreensaver-too";
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    EXPECT_EQ(EditWith(ListEdit::Add, home.path, {}, &said), 1);
    EXPECT_NE(said.find("has 2 names (hard links)"), std::string::npos) << said;
    EXPECT_EQ(test::ReadFile(other), kWrittenByXScreenSaver);
    EXPECT_EQ(test::ReadFile(file), kWrittenByXScreenSaver);
    EXPECT_FALSE(Exists(backup));
}

// What the user could not write stays as it is, and so does a file another
// user owns: the player runs as nobody on a home folder of nobody's. As
// root, which may write anything, only through setpriv; otherwise the cases
// that need another owner are skipped.
TEST(XScreenSaverList, RefusesWhatTheUserCouldNotWriteAndKeepsTheOwner) {
    test::TempDir scratch;
    const bool root = geteuid() == 0;
    if (root && access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "running as root without setpriv: no unprivileged user to run as";
    const uid_t user = root ? 65534 : geteuid();
    const gid_t group = root ? 65534 : getegid();
    const std::string home = scratch.path + "/home";
    ASSERT_EQ(chmod(scratch.path.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(chown(home.c_str(), user, group), 0);
    const std::string file = home + "/.xscreensaver";
    struct Case {
        const char* label;
        mode_t mode;
        bool othersFile;  // root's, not the user's
        int code;
        const char* said;
    };
    const Case cases[] = {
        {"the user's own, read-only", 0400, false, 1, "you cannot write"},
        {"root's, read-only to the user", 0644, true, 1, "you cannot write"},
        {"root's, writable by the user", 0666, true, 1, "belongs to root"},
        {"the user's own", 0600, false, 0, "added Tidepool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.othersFile && !root) {
            std::printf("skipped: %s (needs root to make another user's file)\n", c.label);
            continue;
        }
        unlink(file.c_str());
        Write(file, kWrittenByXScreenSaver);
        ASSERT_EQ(chown(file.c_str(), c.othersFile ? 0 : user, c.othersFile ? 0 : group), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        std::vector<std::string> argv = {TIDEPOOL_PLAYER_BIN, "--add-to-xscreensaver"};
        if (root) {
            argv.insert(argv.begin(),
                        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        const std::string log = scratch.path + "/log";
        EXPECT_EQ(test::Run(argv, 30000, {"HOME=" + home}, log), c.code);
        const std::string said = test::ReadFile(log);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.othersFile ? 0 : user);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(ListsTidepool(test::ReadFile(file)), c.code == 0);
        unlink((file + ".tidepool-backup").c_str());
    }
}

}  // namespace
}  // namespace tp::player
