#include "player/xscreensaver_prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/player/process.h"

namespace tp::player {
namespace {

TEST(XScreenSaverPrefs, ImageDirectoryOnlyWhenChosenAndLocal) {
    test::TempDir home;
    const std::string pics = home.path + "/Pictures";
    ASSERT_EQ(mkdir(pics.c_str(), 0755), 0);
    struct Case {
        const char* label;
        std::string file;  // null: no ~/.xscreensaver
        std::string expected;
    };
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
    };
    for (const Case& c : cases) {
        const std::string path = home.path + "/.xscreensaver";
        std::remove(path.c_str());
        if (!c.file.empty()) std::ofstream(path) << c.file;
        EXPECT_EQ(XScreenSaverImageFolder(home.path), c.expected) << c.label;
    }
}

}  // namespace
}  // namespace tp::player
