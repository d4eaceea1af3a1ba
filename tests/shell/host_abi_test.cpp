// Loads the built module as a host does, by name, and drives a whole run
// through the nine exports and the callback table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tests/support/fake_device.h"
#include "tidepool/host.h"

namespace tp::test {
namespace {

// Holds the library open for the length of the test. RTLD_LOCAL keeps its symbols out of the
// global lookup, so the test reaches them through this handle, and the function pointers taken
// from it are good only while it stays open.
struct Module {
    explicit Module(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Module() {
        if (handle != nullptr) dlclose(handle);
    }
    template <typename Fn>
    Fn Find(const char* name) const {
        // A name the module doesn't export comes back as null and stays null through the cast, so
        // the caller checks the pointer before calling it.
        return reinterpret_cast<Fn>(dlsym(handle, name));
    }
    void* handle;
};

TEST(HostAbi, WholeRunThroughTheExportedNames) {
    Module module(TIDEPOOL_MODULE_PATH);
    ASSERT_NE(module.handle, nullptr) << dlerror();

    const auto getAddon = module.Find<GetAddonFn>("get_addon");
    const auto create = module.Find<CreateFn>("Create");
    const auto getStatus = module.Find<GetStatusFn>("GetStatus");
    const auto hasSettings = module.Find<HasSettingsFn>("HasSettings");
    const auto getSettings = module.Find<GetSettingsFn>("GetSettings");
    const auto setSetting = module.Find<SetSettingFn>("SetSetting");
    const auto freeSettings = module.Find<FreeSettingsFn>("FreeSettings");
    const auto stop = module.Find<StopFn>("Stop");
    const auto destroy = module.Find<DestroyFn>("Destroy");
    // All nine are checked before the first is called, so a missing export ends the test here
    // instead of in a call through null.
    for (const void* fn :
         {reinterpret_cast<const void*>(getAddon), reinterpret_cast<const void*>(create),
          reinterpret_cast<const void*>(getStatus), reinterpret_cast<const void*>(hasSettings),
          reinterpret_cast<const void*>(getSettings), reinterpret_cast<const void*>(setSetting),
          reinterpret_cast<const void*>(freeSettings), reinterpret_cast<const void*>(stop),
          reinterpret_cast<const void*>(destroy)}) {
        ASSERT_NE(fn, nullptr);
    }
    // Internal names stay hidden.
    EXPECT_EQ(dlsym(module.handle, "_ZN2tp10SaverBeginEv"), nullptr);

    // Zeroed first, so that an entry get_addon leaves unfilled shows up as null below.
    SaverCallbacks callbacks{};
    getAddon(&callbacks);
    ASSERT_NE(callbacks.BeginSaver, nullptr);
    ASSERT_NE(callbacks.RenderSaver, nullptr);
    ASSERT_NE(callbacks.DescribeSaver, nullptr);

    // Before a record is stored the exports give their idle values: Create refuses a null record
    // with 4, and a frame outside a run returns 0.
    EXPECT_EQ(getStatus(), 0);
    EXPECT_FALSE(hasSettings());
    EXPECT_EQ(getSettings(), 0u);
    EXPECT_EQ(setSetting(), 0);
    freeSettings();
    EXPECT_EQ(create(nullptr, nullptr), 4);
    EXPECT_EQ(callbacks.RenderSaver(), 0);

    FakeDevice device;
    HostProperties properties{};
    properties.device = static_cast<Device*>(&device);
    properties.viewWidth = 800;
    properties.viewHeight = 450;
    properties.addonDirectory = "/nonexistent";
    ASSERT_EQ(create(nullptr, &properties), 0);
    ASSERT_EQ(callbacks.BeginSaver(), 1);
    for (int frame = 0; frame < 10; ++frame) EXPECT_EQ(callbacks.RenderSaver(), 0);
    // One draw per frame, so ten frames leave exactly ten in the log.
    EXPECT_EQ(device.Count("DrawPrimitiveUP"), 10);
    callbacks.DescribeSaver(nullptr);
    stop();
    destroy();
    EXPECT_EQ(device.LiveTextures(), 0);
    EXPECT_EQ(device.HeldSurfaces(), 0);
}

}  // namespace
}  // namespace tp::test
