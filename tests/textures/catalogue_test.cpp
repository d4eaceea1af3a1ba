/*
 * Tests the image catalogue against real scratch folders: scanning fills a linked list in the
 * slots, and a pick maps a random draw to an entry of it. The fixture points the slots at a
 * scripted platform, so each test chooses the draws and can count them. Most tests write files,
 * scan, then compare the whole list in order; the last one covers how the folder path itself is
 * formed.
 */
#include "textures/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scripted_platform.h"
#include "tests/textures/fixtures.h"

namespace tp::test {
namespace {

std::vector<std::string> Listed(const TextureSlots& slots) {
    std::vector<std::string> paths;
    for (const ImagePathNode* node = slots.head; node != nullptr; node = node->next) {
        paths.push_back(node->path);
    }
    // Every listing also checks that the stored count agrees with the nodes reachable from head.
    EXPECT_EQ(static_cast<size_t>(slots.count), paths.size());
    return paths;
}

class CatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override { slots.platform = &platform.platform; }
    void TearDown() override { ClearCatalogue(slots); }

    void Scan(const char* folder) { ScanImageFolder(slots, folder); }
    // The qualifier is needed because this member hides the free function of the same name.
    std::vector<std::string> Listed() const { return test::Listed(slots); }
    std::string Dir() const { return folder.path().string(); }
    void Touch(const std::vector<std::string>& names) const {
        for (const auto& name : names) folder.Write(name, std::string("x"));
    }

    TextureSlots slots;
    ScriptedPlatform platform;
    ScratchFolder folder;
};

TEST_F(CatalogueTest, ListsNewestFoundFirstPatternByPattern) {
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> listed;  // from head
    } table[] = {
        {{"c.jpg", "a.tga", "b.bmp"}, {"c.jpg", "b.bmp", "a.tga"}},
        {{"y.tga", "x.tga"}, {"y.tga", "x.tga"}},
        {{"IMG.JPG", "pic.Bmp", "readme.txt", "photo.png", "photo.jpeg", "tga", "a.jpg.bak"},
         {"IMG.JPG", "pic.Bmp"}},
        // Within a pattern the listing sorts by bytes: upper case first.
        {{"b.jpg", "B.jpg", "a.JPG", "\xE9.jpg"}, {"\xE9.jpg", "b.jpg", "a.JPG", "B.jpg"}},
    };
    for (const auto& row : table) {
        // A new folder for each row keeps out the files of earlier rows, while the shared slots
        // make each scan replace the previous list.
        ScratchFolder scratch;
        for (const auto& name : row.files) scratch.Write(name, std::string("x"));
        Scan(scratch.path().c_str());
        std::vector<std::string> want;
        for (const auto& name : row.listed) want.push_back(scratch.path().string() + "/" + name);
        EXPECT_EQ(Listed(), want);
    }
}

TEST_F(CatalogueTest, ListsMatchingDirectoriesToo) {
    std::filesystem::create_directory(folder.path() / "album.jpg");
    Scan(Dir().c_str());
    EXPECT_EQ(Listed(), std::vector<std::string>{Dir() + "/album.jpg"});
}

TEST_F(CatalogueTest, PathsTakeOneSeparatorWithOrWithoutTrailingOne) {
    Touch({"a.tga"});
    // The second pass ends in a slash, and the expected path must still contain just one before
    // the file name.
    for (const std::string& given : {Dir(), Dir() + "/"}) {
        Scan(given.c_str());
        EXPECT_EQ(Listed(), std::vector<std::string>{Dir() + "/a.tga"}) << given;
    }
}

TEST_F(CatalogueTest, RescanListsOnlyWhatIsThereNow) {
    Touch({"a.tga", "b.bmp"});
    Scan(Dir().c_str());
    std::filesystem::remove(folder.path() / "a.tga");
    Touch({"c.jpg"});
    Scan(Dir().c_str());
    EXPECT_EQ(Listed(), (std::vector<std::string>{Dir() + "/c.jpg", Dir() + "/b.bmp"}));
}

// The pick and the decode-ahead's guess map a draw to the same entry.
TEST_F(CatalogueTest, PicksByDrawModuloCount) {
    Touch({"a.tga", "b.bmp", "c.jpg"});
    Scan(Dir().c_str());
    const struct {
        int draw;
        const char* entry;
    } cases[] = {{0, "c.jpg"}, {1, "b.bmp"}, {2, "a.tga"}, {3, "c.jpg"}, {32767, "b.bmp"}};
    // Three entries are listed, so draw 3 wraps to index 0, and 32767 = 3 * 10922 + 1 gives index
    // 1, b.bmp.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.draw);
        const std::string want = Dir() + "/" + k.entry;
        const char* guessed = CatalogueEntryForDraw(slots, k.draw);
        ASSERT_NE(guessed, nullptr);
        EXPECT_EQ(std::string(guessed), want);
        // Queues the same value the guess was given, so the pick must land on the same entry.
        platform.script = {k.draw};
        const char* picked = PickRandomImage(slots);
        ASSERT_NE(picked, nullptr);
        EXPECT_EQ(std::string(picked), want);
    }
    // One draw for each of the five picks; the guesses take none from the generator.
    EXPECT_EQ(platform.draws, 5);
}

TEST_F(CatalogueTest, EmptyOrMissingFolderPicksNothingAndDrawsNothing) {
    Touch({"notes.txt"});
    // The first folder exists but holds no picture, the second does not exist; both must give the
    // same empty catalogue.
    for (const std::string& dir : {Dir(), Dir() + "/missing"}) {
        Scan(dir.c_str());
        EXPECT_EQ(slots.head, nullptr);
        EXPECT_EQ(slots.count, 0);
        EXPECT_EQ(PickRandomImage(slots), nullptr);
        EXPECT_EQ(CatalogueEntryForDraw(slots, 0), nullptr);
    }
    // A pick from an empty catalogue must not advance the random sequence.
    EXPECT_EQ(platform.draws, 0);
}

TEST_F(CatalogueTest, FormsTheFolderOrLeavesItEmpty) {
    char folderPath[kImageFolderSize];
    EXPECT_TRUE(FormImageFolder("/opt/saver", folderPath));
    EXPECT_STREQ(folderPath, "/opt/saver/resources/textures");
    EXPECT_TRUE(FormImageFolder("", folderPath));
    EXPECT_STREQ(folderPath, "/resources/textures");

    // 259 characters fit the buffer with its terminator; 260 do not.
    const std::string suffix = "/resources/textures";
    // The suffix has 19 characters, so 260 - 1 - 19 leaves 240 for the base folder.
    const std::string fits(kImageFolderSize - 1 - suffix.size(), 'd');
    EXPECT_TRUE(FormImageFolder(fits.c_str(), folderPath));
    EXPECT_EQ(std::string(folderPath), fits + suffix);
    // The buffer still holds the path from the successful call, so the empty string below proves
    // that failure clears it.
    EXPECT_FALSE(FormImageFolder((fits + "d").c_str(), folderPath));
    EXPECT_STREQ(folderPath, "");
}

}  // namespace
}  // namespace tp::test
