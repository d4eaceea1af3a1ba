// The fixed settings every subsystem reads. The module a host loads always
// starts from these defaults; a host that links the core may start a session
// from others (tidepool/embed.h). The module itself changes a few entries at
// run time (noted per field).
#pragma once

#include <cstdint>

namespace tp {

struct Tunables {
    float waveAmplitude = 0.22f;  // amplitude of the Wave mode
    float rotationRate = 0.05f;  // turn of the Wave mode; its sign may flip at each start and stays
    float weightExponent = 2.9f;   // sharpening power of the mode weights
    int32_t zoomLevel = 10;        // grid scale 4^(1 - 0.1 * level); 10 gives 1
    int32_t speedLevel = 10;       // animation speed 8^(1 - 0.1 * level); 10 gives 1
    uint8_t bilinearSampling = 1;  // non-zero: bilinear image sampling, 0: nearest
    float holdSeconds = 20.0f;     // time an image is shown alone
    float fadeSeconds = 5.0f;      // cross-fade duration (a divisor)
    float speedScale = 1.0f;       // animation speed multiplier
    float warpScale = 1.0f;        // grid scale 1 / (1.8 * warpScale) (a divisor)
    float modeCycleRate = 1.0f;    // speed of the mode-weight oscillators
    int32_t motionBlurLevel = 7;   // trail strength 0..10 (tenths)
    int32_t qualityLevel = 1;      // render target size: 0 full, 1 half, 2 quarter; others become 0
    int32_t baseWidth = 512;       // set by Create; the render target size derives from it
    int32_t baseHeight = 512;      // set by Create
};

// What a host that lets its user tune a session offers (the player's
// options, the Windows screensaver's settings): the picture time above 0,
// the fade time from a tenth of a second (it divides by it), both up to a
// day, beyond which nothing changes that anyone would see; trails 0 to 10;
// speed 0.1 to 10.
inline constexpr double kLongestTuneSeconds = 86400.0;
inline constexpr double kShortestFadeSeconds = 0.1;
inline constexpr int32_t kMostTrails = 10;
inline constexpr double kSlowestSpeed = 0.1;
inline constexpr double kFastestSpeed = 10.0;

}  // namespace tp
