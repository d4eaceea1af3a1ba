// The image folder abused: many files, the longest names, a directory too
// long for the folder path, symlink loops, a folder that vanishes and files
// that change between starts. The scan stays bounded (it lists exactly what
// is there) and a start never fails because of the folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/state.h"
#include "tests/shell/fresh_state.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/strict_device.h"
#include "tests/textures/fixtures.h"
#include "tidepool/host.h"

namespace tp::test {
namespace {

namespace fs = std::filesystem;

class FolderAbuseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = scratch.path();
        ASSERT_FALSE(root.empty());
        images = root / "resources/textures";
        fs::create_directories(images);
        FreshSaverState(platform.platform);
        get_addon(&callbacks);
    }
    void TearDown() override {
        Stop();
        FreshSaverState(platform.platform);
        EXPECT_EQ(device.LiveTextures(), 0);
        EXPECT_EQ(device.faults, 0);
    }

    static void Touch(const fs::path& path) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fclose(file);
    }

    // Create, then a start that must succeed whatever the folder holds.
    void Start(const std::string& directory) {
        HostProperties properties{};
        properties.device = static_cast<Device*>(&device);
        properties.viewWidth = 640;
        properties.viewHeight = 480;
        properties.addonDirectory = directory.c_str();
        ASSERT_EQ(Create(nullptr, &properties), 0);
        ASSERT_EQ(callbacks.BeginSaver(), 1);
    }
    void Start() { Start(root.string()); }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            platform.tick += 16;
            ASSERT_EQ(callbacks.RenderSaver(), 0);
        }
    }

    // The catalogue's entry names, from head, checked to be the folder's.
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        const std::string prefix = images.string() + "/";
        for (const ImagePathNode* node = gSaver.textures.slots.head; node != nullptr;
             node = node->next) {
            const std::string path = node->path;
            EXPECT_EQ(path.rfind(prefix, 0), 0u) << path;
            names.push_back(path.substr(prefix.size()));
        }
        EXPECT_EQ(static_cast<size_t>(gSaver.textures.slots.count), names.size());
        return names;
    }

    ScratchFolder scratch;
    fs::path root, images;
    ScriptedCore platform;
    StrictDevice device;
    SaverCallbacks callbacks{};
};

TEST_F(FolderAbuseTest, TenThousandFiles) {
    char name[32];
    for (int i = 0; i < 10000; ++i) {
        std::snprintf(name, sizeof name, "img-%05d.jpg", i);
        Touch(images / name);
    }
    Touch(images / "notes.txt");
    Start();
    std::vector<std::string> listed = Listed();
    ASSERT_EQ(listed.size(), 10000u);
    EXPECT_EQ(listed.front(), "img-09999.jpg");
    EXPECT_EQ(listed.back(), "img-00000.jpg");
    Frames(3);
    Stop();
    Start();  // a rescan replaces the list, it does not add to it
    EXPECT_EQ(Listed().size(), 10000u);
}

TEST_F(FolderAbuseTest, NamesOfTheLongestLength) {
    const std::string longest = std::string(251, 'n') + ".jpg";  // 255 bytes, the limit
    const std::string other = std::string(251, 'o') + ".png";
    Touch(images / longest);
    Touch(images / other);
    Start();
    EXPECT_EQ(Listed(), std::vector<std::string>{longest});
    Frames(3);  // loads the (empty) file: a black slot, no failure
}

// The folder path is the directory, a separator and "resources/textures",
// held in 260 bytes: a 240-byte directory fits, a 241-byte one does not.
TEST_F(FolderAbuseTest, DirectoryTooLongForTheFolderPath) {
    for (size_t length : {size_t{240}, size_t{241}, size_t{4096}}) {
        SCOPED_TRACE(length);
        fs::path directory = root;
        while (directory.string().size() + 1 < length) {
            const size_t room = length - directory.string().size() - 1;
            directory /= std::string(std::min<size_t>(room, 200), 'd');
        }
        ASSERT_EQ(directory.string().size(), length);
        if (length < 1000) {
            fs::create_directories(directory / "resources/textures");
            Touch(directory / "resources/textures/a.jpg");
        }
        Start(directory.string());
        EXPECT_EQ(gSaver.textures.slots.count, length == 240 ? 1 : 0);
        const char* folder = gSaver.textures.imageFolder;
        EXPECT_LT(std::char_traits<char>::length(folder), sizeof gSaver.textures.imageFolder);
        Frames(2);
        Stop();
    }
}

TEST_F(FolderAbuseTest, SymlinkLoops) {
    fs::create_symlink("self.jpg", images / "self.jpg");
    fs::create_symlink("pong.jpg", images / "ping.jpg");
    fs::create_symlink("ping.jpg", images / "pong.jpg");
    fs::create_directory_symlink("..", images / "up.jpg");
    fs::create_symlink(images / "up.jpg" / "textures" / "up.jpg", images / "deep.bmp");
    Start();
    EXPECT_EQ(Listed().size(), 5u);
    // Each entry loads as a black slot, without hanging.
    for (const ImagePathNode* node = gSaver.textures.slots.head; node; node = node->next) {
        LoadSlot(gSaver.textures.slots, gSaver.shell.device, node->path, 3);
        EXPECT_EQ(gSaver.textures.slots.width[3], 256) << node->path;
    }
    Stop();

    // The folder itself a loop: an empty catalogue.
    fs::remove_all(images);
    fs::create_directory_symlink("textures", images);
    Start();
    EXPECT_EQ(gSaver.textures.slots.count, 0);
    Frames(2);
}

TEST_F(FolderAbuseTest, FolderDisappearsBetweenStarts) {
    Touch(images / "a.jpg");
    Touch(images / "b.tga");
    Start();
    EXPECT_EQ(Listed().size(), 2u);
    Frames(3);
    Stop();

    fs::remove_all(root / "resources");
    Start();
    EXPECT_TRUE(Listed().empty());
    Frames(3);
    Stop();

    fs::remove_all(root);
    Start();  // the module directory itself is gone
    EXPECT_TRUE(Listed().empty());
    Frames(3);
}

TEST_F(FolderAbuseTest, FilesChangeBetweenScans) {
    for (const char* name : {"a.jpg", "b.jpg", "c.bmp", "d.tga", "e.jpg"}) Touch(images / name);
    Start();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"e.jpg", "b.jpg", "a.jpg", "c.bmp", "d.tga"}));
    Stop();

    fs::remove(images / "a.jpg");                    // removed
    fs::rename(images / "b.jpg", images / "b.txt");  // renamed out of the patterns
    fs::rename(images / "c.bmp", images / "C.BMP");  // renamed within them
    fs::remove(images / "d.tga");                    // replaced by a directory
    fs::create_directory(images / "d.tga");
    Touch(images / "f.jpg");  // added
    Start();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"f.jpg", "e.jpg", "C.BMP", "d.tga"}));
    Frames(3);
}

}  // namespace
}  // namespace tp::test
