// Once per frame: hold the image on show, cross-fade to a newly picked one,
// and hand over at the end of the fade.
#include "textures/cycle.h"

#include "textures/catalogue.h"
#include "textures/decode_ahead.h"
#include "textures/slots.h"

namespace tp {

void AdvanceImageCycle(TextureState& textures, Device* device, const Tunables& tunables,
                       float clock) {
    ImageCycle& cycle = textures.cycle;
    TextureSlots& slots = textures.slots;
    const float t = clock;
    const float hold = tunables.holdSeconds;
    const float fade = tunables.fadeSeconds;

    if (cycle.initialImagePending != 0) {
        cycle.initialImagePending = 0;
        cycle.crossFadeActive = 0;
        cycle.lastChangeTime = t;
        if (const char* path = PickRandomImage(slots)) LoadPickedImage(slots, device, path, 0);
    }

    const float age = t - cycle.lastChangeTime;
    if (age <= hold) return;
    if (age < hold + fade) {
        if (cycle.crossFadeActive == 0) {
            cycle.crossFadeActive = 1;
            SwapSlots(slots, 0, 2);  // the image on show becomes the outgoing one
            LoadPickedImage(slots, device, PickRandomImage(slots), 1);
        }
        const float x = (age - hold) / fade;
        BlendSlots(slots, 2, 1, 0, x);
        return;
    }
    cycle.crossFadeActive = 0;
    cycle.lastChangeTime = t;
    SwapSlots(slots, 0, 1);
}

}  // namespace tp
