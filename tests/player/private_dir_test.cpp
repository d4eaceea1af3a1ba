#include "player/private_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/player/process.h"

namespace tp::player {
namespace {

// A process id that no longer runs: a child that has ended and been reaped.
pid_t GonePid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// A folder as a run leaves it: resources/textures linking to the pictures.
std::string LeftBehind(const std::string& parent, pid_t owner, const std::string& pictures,
                       const char* suffix = "abc123") {
    const std::string folder = parent + "/tidepool-" + std::to_string(owner) + "-" + suffix;
    std::filesystem::create_directories(folder + "/resources");
    std::filesystem::create_symlink(pictures, folder + "/resources/textures");
    return folder;
}

// At the next start only this user's folders whose process is gone go,
// and only what a run made in them; never the pictures a link points to.
TEST(PrivateDir, AStartRemovesOnlyFoldersOfProcessesThatAreGone) {
    test::TempDir tmp, pictures;
    std::ofstream(pictures.path + "/keep.jpg") << "x";
    const pid_t gone = GonePid();
    const std::string stale = LeftBehind(tmp.path, gone, pictures.path);
    // A live hack's folder (another screen's): its process is our parent.
    const std::string live = LeftBehind(tmp.path, getppid(), pictures.path);
    // Something else in a folder of that name is not ours to remove.
    const std::string extra = LeftBehind(tmp.path, gone, pictures.path, "xyz789");
    std::ofstream(extra + "/notes.txt") << "mine";
    // Names that only look alike.
    const std::string unlike[] = {tmp.path + "/tidepool-" + std::to_string(gone),
                                  tmp.path + "/tidepool-0-abc123",
                                  tmp.path + "/tidepool-x" + std::to_string(gone) + "-abc123"};
    for (const std::string& name : unlike) std::filesystem::create_directory(name);

    setenv("TMPDIR", tmp.path.c_str(), 1);
    PrivateModuleDir dir;
    std::string error;
    ASSERT_TRUE(dir.Make(pictures.path, &error)) << error;
    unsetenv("TMPDIR");

    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live + "/resources/textures"));
    EXPECT_TRUE(std::filesystem::exists(extra + "/notes.txt"));
    for (const std::string& name : unlike) EXPECT_TRUE(std::filesystem::exists(name)) << name;
    EXPECT_TRUE(std::filesystem::exists(pictures.path + "/keep.jpg"));
    // Ours carries our process id, for the next start to judge.
    EXPECT_EQ(dir.path().rfind(tmp.path + "/tidepool-" + std::to_string(getpid()) + "-", 0), 0u)
        << dir.path();
}

}  // namespace
}  // namespace tp::player
