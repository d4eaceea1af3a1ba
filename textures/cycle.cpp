// Once per frame: hold the image on show, cross-fade to a newly picked one,
// and hand over at the end of the fade.
#include "textures/cycle.h"

#include "shell/state.h"
#include "textures/catalogue.h"
#include "textures/decode_ahead.h"
#include "textures/slots.h"

namespace tp {

void AdvanceImageCycle() {
    ImageCycle& cycle = gSaver.textures.cycle;
    const float t = gSaver.motion.clock.smoothedClock;
    const float hold = gSaver.tunables.holdSeconds;
    const float fade = gSaver.tunables.fadeSeconds;

    if (cycle.initialImagePending != 0) {
        cycle.initialImagePending = 0;
        cycle.crossFadeActive = 0;
        cycle.lastChangeTime = t;
        if (const char* path = PickRandomImage()) LoadPickedImage(path, 0);
    }

    const float age = t - cycle.lastChangeTime;
    if (age <= hold) return;
    if (age < hold + fade) {
        if (cycle.crossFadeActive == 0) {
            cycle.crossFadeActive = 1;
            SwapSlots(0, 2);  // the image on show becomes the outgoing one
            LoadPickedImage(PickRandomImage(), 1);
        }
        const float x = (age - hold) / fade;
        BlendSlots(2, 1, 0, x);
        return;
    }
    cycle.crossFadeActive = 0;
    cycle.lastChangeTime = t;
    SwapSlots(0, 1);
}

}  // namespace tp
