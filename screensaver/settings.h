// The screensaver's settings: what the registry keeps, their ranges and
// defaults (the player's), and how a stored value is read. The registry
// calls are in settings_registry.cpp; this part is portable and tested in
// the Linux build too.
#pragma once

#include <cstdint>
#include <string>

#include "tidepool/embed.h"

namespace tp::saver {

// A number kept as a REG_DWORD: its value name, range and default.
struct NumberSetting {
    const char* name;
    uint32_t low, high, fallback;
};

// The player's ranges (tidepool/tunables.h) in the registry's units.
// Picture time in milliseconds: above 0, up to a day.
inline constexpr NumberSetting kPictureTime{
    "PictureTimeMs", 1, static_cast<uint32_t>(kLongestTuneSeconds * 1000), 20'000};
// Fade time in milliseconds: a tenth of a second up to a day.
inline constexpr NumberSetting kFadeTime{"FadeTimeMs",
                                         static_cast<uint32_t>(kShortestFadeSeconds * 1000),
                                         static_cast<uint32_t>(kLongestTuneSeconds * 1000), 5'000};
// Trail strength 0..10.
inline constexpr NumberSetting kTrails{"Trails", 0, kMostTrails, 7};
// Motion speed in hundredths, 0.1..10.
inline constexpr NumberSetting kSpeed{"SpeedPercent", static_cast<uint32_t>(kSlowestSpeed * 100),
                                      static_cast<uint32_t>(kFastestSpeed * 100), 100};

// Keep photos in proportion (1) or stretch them whole, as the module does (0).
inline constexpr NumberSetting kKeepProportions{"KeepProportions", 0, 1, 1};

// The frame's size, kept as a REG_SZ by name: auto (the default), full or
// classic. Any other text, or another type, reads as auto.
enum class SaverDetail { Auto, Full, Classic };
inline constexpr const char* kDetailValue = "Detail";
// The detail a stored text names (any case), else auto.
SaverDetail ReadDetail(const std::string& text);
const char* DetailName(SaverDetail detail);  // as stored: "auto", "full", "classic"

inline constexpr const char* kFolderValue = "Folder";        // REG_SZ; missing or empty: Pictures
inline constexpr const char* kStatsFileValue = "StatsFile";  // REG_SZ; missing or empty: no stats

struct SaverSettings {
    std::string folder;  // UTF-8; empty means the user's Pictures folder
    uint32_t pictureTimeMs = kPictureTime.fallback;
    uint32_t fadeTimeMs = kFadeTime.fallback;
    uint32_t trails = kTrails.fallback;
    uint32_t speedPercent = kSpeed.fallback;
    uint32_t keepProportions = kKeepProportions.fallback;
    SaverDetail detail = SaverDetail::Auto;
    std::string statsFile;  // UTF-8; where /s and /p write their stats, empty for none
};

// How one value came out of the registry.
enum class RegistryKind { Missing, Dword, OtherType };
// The stored value when it is a DWORD inside the range, else the default.
uint32_t ReadNumber(const NumberSetting& setting, RegistryKind kind, uint32_t value);

// The dialog's Speed slider: a logarithmic scale, 0.1x at position 0, 1.0x
// at kSpeedMiddle and 10x at twice that, so that slower and faster get half
// the slider each. 30 positions per tenfold: the most whose speeds all differ
// in hundredths at the slow end.
inline constexpr int kSpeedMiddle = 30;
uint32_t SpeedPercentAt(int position);  // clamped to the slider's positions
int SpeedPosition(uint32_t percent);    // the nearest position, clamped

// The core's tunables for these settings (the rest at their defaults).
Tunables TunablesOf(const SaverSettings& settings);

}  // namespace tp::saver
