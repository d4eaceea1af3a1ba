#include "player/module_host.h"

#include <dlfcn.h>

#include <cstdio>

#include "player/private_dir.h"
#include "player/quote.h"

namespace tp::player {
namespace {

template <class T>
bool Resolve(void* handle, const char* name, T* out, std::string* error) {
    *out = reinterpret_cast<T>(dlsym(handle, name));
    if (*out == nullptr) *error = std::string("the module lacks the export ") + name;
    return *out != nullptr;
}

}  // namespace

bool LoadModule(const std::string& path, LoadedModule* module, std::string* error) {
    *module = LoadedModule{};
    module->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->handle == nullptr) {
        const char* why = dlerror();
        *error = "cannot load " + QuoteName(path) + ": " + (why != nullptr ? why : "unknown error");
        return false;
    }
    void* h = module->handle;
    const bool ok = Resolve(h, "get_addon", &module->getAddon, error) &&
                    Resolve(h, "Create", &module->create, error) &&
                    Resolve(h, "GetStatus", &module->getStatus, error) &&
                    Resolve(h, "HasSettings", &module->hasSettings, error) &&
                    Resolve(h, "GetSettings", &module->getSettings, error) &&
                    Resolve(h, "SetSetting", &module->setSetting, error) &&
                    Resolve(h, "FreeSettings", &module->freeSettings, error) &&
                    Resolve(h, "Stop", &module->stop, error) &&
                    Resolve(h, "Destroy", &module->destroy, error);
    if (!ok) UnloadModule(module);
    return ok;
}

bool LoadBuiltModule(LoadedModule* module) {
    std::string error;
    if (LoadModule(ModulePath(), module, &error)) return true;
    std::fprintf(stderr, "tidepool: %s\n", error.c_str());
    return false;
}

void UnloadModule(LoadedModule* module) {
    if (module->handle != nullptr) dlclose(module->handle);
    *module = LoadedModule{};
}

int RunHost(LoadedModule* module, HostView* view, const std::function<bool()>& frame) {
    HostProperties properties{};
    properties.device = view->device;
    properties.viewWidth = view->width;
    properties.viewHeight = view->height;
    properties.addonDirectory = view->moduleDir.c_str();

    module->getAddon(&module->callbacks);
    if (module->callbacks.BeginSaver == nullptr || module->callbacks.RenderSaver == nullptr) {
        std::fprintf(stderr, "tidepool: the module gave no callbacks\n");
        return 1;
    }
    if (module->create(nullptr, &properties) != 0) {
        std::fprintf(stderr, "tidepool: the module refused the host properties\n");
        return 1;
    }
    if (module->callbacks.BeginSaver() != 1) {
        std::fprintf(stderr, "tidepool: the module could not start\n");
        module->stop();
        module->destroy();
        return 1;
    }
    int shownWidth = view->width, shownHeight = view->height;
    for (;;) {
        if (view->width != shownWidth || view->height != shownHeight) {
            properties.viewWidth = shownWidth = view->width;
            properties.viewHeight = shownHeight = view->height;
            module->create(nullptr, &properties);
        }
        module->callbacks.RenderSaver();
        if (!frame()) break;
    }
    module->stop();
    module->destroy();
    return 0;
}

}  // namespace tp::player
