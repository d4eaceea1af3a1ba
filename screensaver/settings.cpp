/*
 * Turns stored registry values into usable settings and converts them between the registry's
 * units, the dialog's slider and the core's tunables. Nothing here fails: unusable input becomes a
 * default or is clamped.
 */
#include "screensaver/settings.h"

#include <algorithm>
#include <cmath>

namespace tp::saver {

uint32_t ReadNumber(const NumberSetting& setting, RegistryKind kind, uint32_t value) {
    // Out of range means the default, not the nearest bound: KeepProportions 2 reads as 1, its
    // fallback.
    if (kind != RegistryKind::Dword || value < setting.low || value > setting.high)
        return setting.fallback;
    return value;
}

SaverDetail ReadDetail(const std::string& text) {
    std::string lower;
    for (const char c : text) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "full") return SaverDetail::Full;
    if (lower == "classic") return SaverDetail::Classic;
    return SaverDetail::Auto;
}

const char* DetailName(SaverDetail detail) {
    switch (detail) {
        case SaverDetail::Full:
            return "full";
        case SaverDetail::Classic:
            return "classic";
        case SaverDetail::Auto:
            break;
    }
    return "auto";
}

uint32_t SpeedPercentAt(int position) {
    const int p = std::clamp(position, 0, 2 * kSpeedMiddle);
    // Each 30 positions multiply the speed by ten: 0 gives 10, 30 gives 100, and 45 gives 100 *
    // 10^0.5, rounded to 316.
    const double percent =
        100.0 * std::pow(10.0, static_cast<double>(p - kSpeedMiddle) / kSpeedMiddle);
    return std::clamp(static_cast<uint32_t>(std::lround(percent)), kSpeed.low, kSpeed.high);
}

int SpeedPosition(uint32_t percent) {
    // The inverse of SpeedPercentAt: 316 goes back to 45. Zero is raised to 1 because its
    // logarithm is infinite; 1 comes out at -30 and is clamped to 0.
    const double p = kSpeedMiddle + kSpeedMiddle * std::log10(std::max(percent, 1u) / 100.0);
    return std::clamp(static_cast<int>(std::lround(p)), 0, 2 * kSpeedMiddle);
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
