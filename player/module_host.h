// The module as a real host sees it: the built shared library, loaded with
// dlopen, driven through its nine exports and three callbacks.
#pragma once

#include <functional>
#include <string>

#include "tidepool/host.h"

namespace tp::player {

struct LoadedModule {
    void* handle = nullptr;
    GetAddonFn getAddon = nullptr;
    CreateFn create = nullptr;
    GetStatusFn getStatus = nullptr;
    HasSettingsFn hasSettings = nullptr;
    GetSettingsFn getSettings = nullptr;
    SetSettingFn setSetting = nullptr;
    FreeSettingsFn freeSettings = nullptr;
    StopFn stop = nullptr;
    DestroyFn destroy = nullptr;
    SaverCallbacks callbacks{};
};

bool LoadModule(const std::string& path, LoadedModule* module, std::string* error);
// LoadModule of ModulePath(); says why on stderr when it fails.
bool LoadBuiltModule(LoadedModule* module);
void UnloadModule(LoadedModule* module);

// Runs a host session: get_addon, Create, BeginSaver, then per frame
// RenderSaver and frame(), which presents and returns false to stop; a
// change of view size calls Create again. Stop and Destroy at the end.
// Returns the exit code.
struct HostView {
    void* device;
    int width, height;
    std::string moduleDir;
};
int RunHost(LoadedModule* module, HostView* view, const std::function<bool()>& frame);

}  // namespace tp::player
