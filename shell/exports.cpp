// The nine exports and the three callbacks. Nothing may escape the C ABI:
// every entry point is noexcept, and the code behind them neither throws nor
// exits.
#include <cstddef>

#include "shell/export.h"
#include "shell/state.h"
#include "tidepool/host.h"

// The 32-bit record is the host's memory layout and must not move.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(HostProperties, device) == 0);
static_assert(offsetof(HostProperties, viewWidth) == 12);
static_assert(offsetof(HostProperties, viewHeight) == 16);
static_assert(offsetof(HostProperties, addonDirectory) == 28);
#else
static_assert(offsetof(HostProperties, viewWidth) == 24);
static_assert(offsetof(HostProperties, viewHeight) == 28);
static_assert(offsetof(HostProperties, addonDirectory) == 48);
#endif

namespace {

// The module's core, from library load to unload.
tp::SaverState gModule;

TP_CALLBACK int32_t TIDEPOOL_CALL BeginSaver() noexcept {
    if (!tp::SaverCallFromOwner(gModule, "BeginSaver")) return 0;
    return tp::SaverBegin(gModule);
}
TP_CALLBACK int32_t TIDEPOOL_CALL RenderSaver() noexcept {
    if (!tp::SaverCallFromOwner(gModule, "RenderSaver")) return 0;
    return tp::SaverRender(gModule);
}
TP_CALLBACK void TIDEPOOL_CALL DescribeSaver(void*) noexcept {}

// Library load and unload. A host's frames are live: no pick stalls one
// waiting for a decode ahead.
struct ModuleLifetime {
    ModuleLifetime() noexcept {
        tp::SaverLoad(gModule, tp::Tunables{}, tp::NativePlatform());
        tp::SaverLetPicksWait(gModule, false);
    }
    ~ModuleLifetime() { tp::SaverUnload(gModule); }
};
ModuleLifetime gModuleLifetime;

}  // namespace

tp::SaverState& tp::ModuleState() {
    return gModule;
}

TP_EXPORT void TIDEPOOL_CALL get_addon(SaverCallbacks* callbacks) noexcept {
    if (callbacks == nullptr) return;
    callbacks->BeginSaver = BeginSaver;
    callbacks->RenderSaver = RenderSaver;
    callbacks->DescribeSaver = DescribeSaver;
}

TP_EXPORT int32_t TIDEPOOL_CALL Create(void*, HostProperties* properties) noexcept {
    // What Create answers a call from a second thread: as a failed one.
    constexpr int32_t kCreateRefused = 1;
    if (!tp::SaverCallFromOwner(gModule, "Create")) return kCreateRefused;
    return tp::SaverCreate(gModule, properties);
}

TP_EXPORT int32_t TIDEPOOL_CALL GetStatus() noexcept {
    return 0;
}
TP_EXPORT bool TIDEPOOL_CALL HasSettings() noexcept {
    return false;
}
TP_EXPORT uint32_t TIDEPOOL_CALL GetSettings() noexcept {
    return 0;
}
TP_EXPORT int32_t TIDEPOOL_CALL SetSetting() noexcept {
    return 0;
}
TP_EXPORT void TIDEPOOL_CALL FreeSettings() noexcept {}
TP_EXPORT void TIDEPOOL_CALL Stop() noexcept {
    if (tp::SaverCallFromOwner(gModule, "Stop")) tp::SaverStop(gModule);
}
TP_EXPORT void TIDEPOOL_CALL Destroy() noexcept {}
