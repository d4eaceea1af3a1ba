// A host's own picture folder (the Windows screensaver's setting) replaces
// the one below the module directory, with its subfolders; one too long for
// the module's folder shows nothing, as the module's own would; taking it
// back restores the module's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fake_device.h"
#include "tests/textures/fixtures.h"
#include "tidepool/embed.h"

namespace tp::test {
namespace {

uint32_t EntriesAfterStart(Session& session, const std::string& moduleDir) {
    static FakeDevice device;
    HostProperties properties{};
    properties.device = static_cast<Device*>(&device);
    properties.viewWidth = 64;
    properties.viewHeight = 48;
    properties.addonDirectory = moduleDir.c_str();
    EXPECT_EQ(session.Create(properties), 0);
    EXPECT_EQ(session.Begin(), 1);
    session.WaitForLibrary();
    const uint32_t entries = session.libraryStats().entries;
    session.Stop();
    return entries;
}

TEST(PictureFolder, ReplacesTheModulesFolderUntilTakenBack) {
    ScratchFolder module, pictures;
    const auto bmp = EncodeBmp(Quadrants(8, 8), BmpKind::Rgb24);
    std::filesystem::create_directories(module.path() / "resources/textures");
    module.Write("resources/textures/only.bmp", bmp);
    // A path well past the module catalogue's 259 bytes.
    std::string deep = "year";
    while (deep.size() < 300) deep += "/nested-folder";
    std::filesystem::create_directories(pictures.path() / deep);
    pictures.Write("a.bmp", bmp);
    pictures.Write(deep + "/b.bmp", bmp);

    Session session;
    session.UseLibrary(false);
    session.UsePictureFolder(pictures.path().c_str());
    EXPECT_EQ(EntriesAfterStart(session, module.path().string()), 2u);

    // A host's folder is not held to the module's buffer: one past 259
    // bytes shows its picture.
    const std::string longFolder = (pictures.path() / deep).string();
    ASSERT_GT(longFolder.size(), 259u);
    session.UsePictureFolder(longFolder.c_str());
    EXPECT_EQ(EntriesAfterStart(session, module.path().string()), 1u);

    session.UsePictureFolder("");
    EXPECT_EQ(EntriesAfterStart(session, module.path().string()), 1u);  // only.bmp
}

}  // namespace
}  // namespace tp::test
