// Once per frame: hold the image on show, cross-fade to a newly picked one,
// and hand over at the end of the fade.
#include "textures/cycle.h"

#include "platform/platform.h"
#include "textures/decode_ahead.h"
#include "textures/picture_source.h"
#include "textures/slots.h"

namespace tp {
namespace {

PictureSource SourceOf(TextureState& textures) {
    return PictureSource{&textures.slots, textures.library};
}

// A pick into `slot`: the source's draw, then the loader. An entry that does
// not decode is marked bad; the pick draws again as often as the source
// allows, and then keeps the picture in `keep` when the source keeps one
// (the library), else black as the module's failed load is. An empty source
// draws nothing: the first pick leaves its slot as it was, a later one goes
// black. Entries found since join after the pick; then the next prediction.
// Hands the decode-ahead the picture the next pick will take.
void PredictPick(TextureState& textures, const PictureSource& source) {
    if (!DecodeAheadRunning(textures.decodeAhead)) return;
    char next[kLibraryMaxPath];
    if (PeekPicture(source, next, sizeof(next)))
        PrefetchPicture(textures.decodeAhead, next, ShowsLibraryFormats(source),
                        textures.slots.cropAspect);
}

void LoadPick(TextureState& textures, Device* device, int slot, int keep) {
    PictureSource source = SourceOf(textures);
    TextureSlots& slots = textures.slots;
    char* path = textures.pickPath;
    bool drew = false, tried = false, loaded = false;
    for (int attempt = 0; attempt <= PictureRedraws(source) && !loaded; ++attempt) {
        uint32_t entry = 0;
        const Drawn drawn = DrawPicture(source, path, sizeof(textures.pickPath), &entry);
        if (drawn == Drawn::Nothing) break;
        drew = true;
        if (drawn == Drawn::Bad) continue;
        tried = true;
        loaded = LoadPickedImage(textures.decodeAhead, slots, device, path,
                                 ShowsLibraryFormats(source), slot);
        if (!loaded) MarkPictureBad(source, entry);
    }
    if (loaded) NotePictureShown(source);
    if (!loaded && (drew || slot != 0)) {
        const bool keepShown =
            KeepsPictureOnFailure(source) && drew && keep >= 0 && slots.pixels[keep] != nullptr;
        // A failed decode has left the slot black already.
        if (keepShown || !tried)
            PlaceSlotImage(slots, keepShown ? slots.pixels[keep] : nullptr, slot);
    }
    RefreshPictures(source);
    PredictPick(textures, source);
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
        if (FormLibraryPath(lib, lib.untriedFrom - 1, textures.pickPath,
                            sizeof(textures.pickPath)) &&
            LoadPickedImage(textures.decodeAhead, textures.slots, device, textures.pickPath, true,
                            0)) {
            PictureSource source = SourceOf(textures);
            NotePictureShown(source);
            PredictPick(textures, source);
            return true;
        }
        entry.flags |= kEntryBad;
    }
    return false;
}

}  // namespace

void StartPicks(TextureState& textures) {
    const PictureSource source = SourceOf(textures);
    StartDecodeAhead(textures.decodeAhead, PicturePlatform(source), textures.slots.size);
    PredictPick(textures, source);
}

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
        LoadPick(textures, device, 0, -1);
    }

    // A library whose top level holds no picture: the first one comes as
    // soon as the walk finds one, rather than at the first fade. Reading
    // what it found is a look at a counter.
    if (textures.library != nullptr && slots.pixels[0] == nullptr && !cycle.fadeSwapped &&
        !pickPending) {
        PictureLibrary& lib = *textures.library;
        if (lib.visible == 0) RefreshLibrary(lib);
        if (lib.visible > 0) {
            LoadPick(textures, device, 0, -1);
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
            LoadPick(textures, device, 1, 2);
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
