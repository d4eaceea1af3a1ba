// Once per frame: hold the image on show, cross-fade to a newly picked one,
// and hand over at the end of the fade.
#include "textures/cycle.h"

#include "platform/platform.h"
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
                 LoadLibraryImage(textures.decodeAhead, slots, device, lib.pickPath, slot);
        if (!loaded) entry.flags |= kEntryBad;
    }
    if (loaded) ++lib.shown;
    if (!loaded && (drew || slot != 0)) {
        const bool keepShown = drew && keep >= 0 && slots.pixels[keep] != nullptr;
        PlaceSlotImage(slots, keepShown ? slots.pixels[keep] : nullptr, slot);
    }
    RefreshLibrary(lib);
    PredictLibraryPick(textures.decodeAhead, slots, lib);
}

// Until a picture has shown, the entries not tried yet are tried at once,
// in the library's order and for a few milliseconds of each frame, rather
// than one random draw at each pick: a folder of broken files is known to
// show nothing as soon as its walk ends, and a good picture behind broken
// ones shows within frames. No draw is made, so later picks stay as they
// were; a recording's clock stands still within a frame, so it tries them
// all at once and stays the same from run to run.
constexpr uint32_t kUntriedMsPerFrame = 8;

bool TryUntriedEntries(TextureState& textures, Device* device) {
    PictureLibrary& lib = *textures.library;
    RefreshLibrary(lib);
    const Platform& p = *textures.slots.platform;
    const uint32_t began = p.tickMs(p.context);
    bool tried = false;
    while (lib.untriedFrom < lib.visible) {
        if (tried && p.tickMs(p.context) - began >= kUntriedMsPerFrame) break;
        LibraryEntry& entry = LibraryEntryAt(lib, lib.untriedFrom++);
        if ((entry.flags & kEntryBad) != 0) continue;
        tried = true;
        if (FormLibraryPath(lib, lib.untriedFrom - 1, lib.pickPath, sizeof(lib.pickPath)) &&
            LoadLibraryImage(textures.decodeAhead, textures.slots, device, lib.pickPath, 0)) {
            ++lib.shown;
            PredictLibraryPick(textures.decodeAhead, textures.slots, lib);
            return true;
        }
        entry.flags |= kEntryBad;
    }
    return false;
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
    const bool pickPending = !textures.picksWait && DecodeAheadPickPending(textures.decodeAhead);
    if (cycle.firstImagePending) {
        if (pickPending) return;  // nothing on show yet: black until it is done
        cycle.firstImagePending = false;
        cycle.fadeSwapped = false;
        cycle.lastChangeTime = t;
        if (textures.library != nullptr) {
            LoadLibraryPick(textures, device, 0, -1);
        } else if (const char* path = PickRandomImage(slots)) {
            LoadPickedImage(textures.decodeAhead, slots, device, path, 0);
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

    // A first pick that showed nothing: black stays, without fades between
    // black pictures, while the untried entries are tried.
    if (textures.library != nullptr && textures.library->shown == 0 && slots.pixels[0] != nullptr &&
        !cycle.fadeSwapped) {
        TryUntriedEntries(textures, device);
        cycle.lastChangeTime = t;
        return;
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
                LoadPickedImage(textures.decodeAhead, slots, device, PickRandomImage(slots), 1);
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
