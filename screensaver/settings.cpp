#include "screensaver/settings.h"

namespace tp::saver {

uint32_t ReadNumber(const NumberSetting& setting, ValueKind kind, uint32_t value) {
    if (kind != ValueKind::Dword || value < setting.low || value > setting.high)
        return setting.fallback;
    return value;
}

Tunables TunablesOf(const SaverSettings& settings) {
    Tunables tunables;
    tunables.holdSeconds = static_cast<float>(settings.pictureTimeMs / 1000.0);
    tunables.fadeSeconds = static_cast<float>(settings.fadeTimeMs / 1000.0);
    tunables.motionBlurLevel = static_cast<int32_t>(settings.trails);
    tunables.speedScale = static_cast<float>(settings.speedPercent / 100.0);
    return tunables;
}

}  // namespace tp::saver
