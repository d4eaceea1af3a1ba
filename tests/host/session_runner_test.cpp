// The hosts' session runner: the one rule for giving up on a folder, and a
// reload onto other pictures, on real folders.
#include "host/session_runner.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_device.h"
#include "tests/textures/fixtures.h"

namespace tp::host {
namespace {

using test::BmpKind;
using test::EncodeBmp;
using test::Quadrants;
using test::ScratchFolder;

// Enough frames for any pick to have failed: until a picture shows, the
// core tries the untried entries at once.
constexpr int kFrames = 40;

struct View {
    test::FakeDevice device;
    HostProperties properties{};
    explicit View(const std::string& moduleDir) : moduleDir_(moduleDir) {
        properties.device = static_cast<Device*>(&device);
        properties.viewWidth = 64;
        properties.viewHeight = 48;
        properties.addonDirectory = moduleDir_.c_str();
    }

  private:
    std::string moduleDir_;
};

SessionSetup WalkedFirst(const std::string& folder) {
    SessionSetup setup;
    setup.pictures = Pictures::LibraryWalkedFirst;
    setup.folder = folder;
    return setup;
}

// How many times NothingToShow said yes over kFrames frames.
int Yeses(SessionRunner* runner) {
    int yes = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        runner->Render();
        yes += runner->NothingToShow() ? 1 : 0;
    }
    return yes;
}

TEST(SessionRunner, GivesUpOnceOnAFolderWithNothingToShowAndNeverOnOneThatShows) {
    ScratchFolder module, good, damaged, empty;
    good.Write("a.bmp", EncodeBmp(Quadrants(8, 8), BmpKind::Rgb24));
    damaged.Write("a.jpg", std::string("not a picture"));
    damaged.Write("sub/b.bmp", std::string("BM truncated"));
    const struct {
        const char* what;
        const ScratchFolder* folder;
        int yeses;
        int shown;
    } cases[] = {
        {"a picture that decodes", &good, 0, 1},
        {"every picture damaged", &damaged, 1, 0},
        {"no picture at all", &empty, 1, 0},
    };
    for (const auto& c : cases) {
        View run(module.path().string());
        SessionRunner runner(WalkedFirst(c.folder->path().string()));
        ASSERT_TRUE(runner.Start(run.properties)) << c.what;
        EXPECT_EQ(Yeses(&runner), c.yeses) << c.what;
        EXPECT_EQ(runner.PictureShown(), c.shown) << c.what;
        runner.Stop();
    }
}

// The fallback as both hosts make it: Stop, other pictures, Reload, start.
// The fresh session shows them, and the rule is asked afresh.
TEST(SessionRunner, AReloadStartsAFreshSessionOnTheNewFolder) {
    ScratchFolder module, good, damaged;
    good.Write("a.bmp", EncodeBmp(Quadrants(8, 8), BmpKind::Rgb24));
    damaged.Write("a.jpg", std::string("not a picture"));
    View run(module.path().string());
    SessionRunner runner(WalkedFirst(damaged.path().string()));
    ASSERT_TRUE(runner.Start(run.properties));
    EXPECT_EQ(Yeses(&runner), 1);
    runner.Stop();

    runner.UsePictureFolder(good.path().string());
    runner.Reload();
    ASSERT_TRUE(runner.Start(run.properties));
    EXPECT_EQ(Yeses(&runner), 0);
    EXPECT_EQ(runner.PictureShown(), 1);
    EXPECT_EQ(runner.libraryStats().entries, 1u);
    runner.Stop();
}

// The catalogue cannot tell what it shows: never a fallback from the rule.
TEST(SessionRunner, TheCatalogueNeverGivesUp) {
    ScratchFolder module;
    View run(module.path().string());
    SessionSetup setup;
    setup.pictures = Pictures::Catalogue;
    SessionRunner runner(setup);
    ASSERT_TRUE(runner.Start(run.properties));
    EXPECT_EQ(Yeses(&runner), 0);
    EXPECT_EQ(runner.PictureShown(), -1);
    EXPECT_EQ(LibraryLine(runner.libraryStats(), nullptr), "");
    runner.Stop();
}

}  // namespace
}  // namespace tp::host
