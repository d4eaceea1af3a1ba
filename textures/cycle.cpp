// Once per frame: hold the image on show, cross-fade to a newly picked one,
// and hand over at the end of the fade.
#include "textures/cycle.h"

#include "textures/catalogue.h"
#include "textures/decode_ahead.h"
#include "textures/slots.h"

namespace tp {
namespace {

// A library pick into `slot`. An entry that does not decode is marked and
// never shown again; the pick draws again, up to kLibraryRedraws times, and
// then keeps the picture in `keep` (when there is one), else black as the
// module's failed load would. An empty library draws nothing, as the
// module's empty catalogue. New entries of the walk join after the pick.
void LoadLibraryPick(TextureState& textures, Device* device, int slot, int keep) {
    PictureLibrary& lib = *textures.library;
    TextureSlots& slots = textures.slots;
    if (!lib.firstPickSeen) {
        lib.firstPickSeen = true;
        lib.entriesAtFirstPick = lib.visible;
    }
    bool drew = false, loaded = false;
    for (int attempt = 0; attempt <= kLibraryRedraws && !loaded; ++attempt) {
        const int64_t index = DrawLibraryIndex(lib);
        if (index < 0) break;
        drew = true;
        LibraryEntry& entry = LibraryEntryAt(lib, static_cast<uint32_t>(index));
        if ((entry.flags & kEntryBad) != 0) continue;
        loaded = FormLibraryPath(lib, static_cast<uint32_t>(index), lib.pickPath,
                                 sizeof(lib.pickPath)) &&
                 LoadLibraryImage(slots, device, lib.pickPath, slot);
        if (!loaded) entry.flags |= kEntryBad;
    }
    if (loaded) ++lib.shown;
    if (!loaded && (drew || slot != 0)) {
        const bool keepShown = drew && keep >= 0 && slots.pixels[keep] != nullptr;
        PlaceSlotImage(slots, keepShown ? slots.pixels[keep] : nullptr, slot);
    }
    RefreshLibrary(lib);
    PredictLibraryPick(slots, lib);
}

}  // namespace

void AdvanceImageCycle(TextureState& textures, Device* device, const Tunables& tunables,
                       float clock) {
    ImageCycle& cycle = textures.cycle;
    TextureSlots& slots = textures.slots;
    const float t = clock;
    const float hold = tunables.holdSeconds;
    const float fade = tunables.fadeSeconds;

    // The picture the next pick takes is still being decoded ahead.
    const bool pickPending = !textures.picksWait && DecodeAheadPickPending();
    if (cycle.firstImagePending) {
        if (pickPending) return;  // nothing on show yet: black until it is done
        cycle.firstImagePending = false;
        cycle.fadeSwapped = false;
        cycle.lastChangeTime = t;
        if (textures.library != nullptr) {
            LoadLibraryPick(textures, device, 0, -1);
        } else if (const char* path = PickRandomImage(slots)) {
            LoadPickedImage(slots, device, path, 0);
        }
    }

    // A library whose top level holds no picture: the first one comes as
    // soon as the walk finds one, rather than at the first fade. Reading
    // what it found is a look at a counter.
    if (textures.library != nullptr && slots.pixels[0] == nullptr && !cycle.fadeSwapped &&
        !pickPending) {
        PictureLibrary& lib = *textures.library;
        if (lib.visible == 0) RefreshLibrary(lib);
        if (lib.visible > 0) {
            LoadLibraryPick(textures, device, 0, -1);
            cycle.lastChangeTime = t;
        }
    }

    const float age = t - cycle.lastChangeTime;
    if (age <= hold) return;
    if (age < hold + fade) {
        if (!cycle.fadeSwapped) {
            if (pickPending) {
                cycle.lastChangeTime = t - hold;  // the hold goes on
                return;
            }
            cycle.fadeSwapped = true;
            SwapSlots(slots, 0, 2);  // the image on show becomes the outgoing one
            if (textures.library != nullptr) {
                LoadLibraryPick(textures, device, 1, 2);
            } else {
                LoadPickedImage(slots, device, PickRandomImage(slots), 1);
            }
        }
        const float x = (age - hold) / fade;
        BlendSlots(slots, 2, 1, 0, x);
        return;
    }
    cycle.fadeSwapped = false;
    cycle.lastChangeTime = t;
    SwapSlots(slots, 0, 1);
}

}  // namespace tp
