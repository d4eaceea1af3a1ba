// Once per frame: hold the image on show, cross-fade to a newly picked one,
// and hand over at the end of the fade.
#include "textures/cycle.h"

#include "platform/platform.h"
#include "textures/decode_ahead.h"
#include "textures/loader.h"
#include "textures/picture_source.h"
#include "textures/slots.h"

namespace tp {
namespace {

PictureSource SourceOf(TextureState& textures) {
    return PictureSource{&textures.slots, textures.library};
}

// Outside a pick (a start, an untried entry that showed): hands the
// prefetcher the picture the next pick will take.
void PredictPick(TextureState& textures, const PictureSource& source) {
    if (!DecodeAheadRunning(textures.decodeAhead)) return;
    PictureDraw& draw = textures.draw;
    if (PeekPicture(source, draw.next, sizeof(draw.next)))
        PrefetchPicture(textures.decodeAhead, draw.next, ShowsLibraryFormats(source),
                        textures.slots.cropAspect);
}

// A pick into `slot`: the source's draw, then the loader, which also hands
// the prefetcher the picture the draw named next. An entry that does not
// decode is marked bad; the pick draws again as often as the source allows,
// and then keeps the picture in `keep` when the source keeps one (the
// library), else black as the module's failed load is. An empty source
// draws nothing: the first pick leaves its slot as it was, a later one goes
// black.
void LoadPick(TextureState& textures, Device* device, int slot, int keep) {
    PictureSource source = SourceOf(textures);
    TextureSlots& slots = textures.slots;
    PictureDraw& draw = textures.draw;
    bool drew = false, tried = false, loaded = false;
    bool nextAsked = false;  // the last draw's next picture went to the prefetcher
    for (int attempt = 0;; ++attempt) {
        const Drawn drawn = DrawPick(source, draw);
        nextAsked = false;
        if (drawn == Drawn::Nothing) break;
        drew = true;
        if (drawn == Drawn::Picture) {
            tried = true;
            loaded =
                LoadPickedImage(textures.decodeAhead, slots, device, draw.path, draw.libraryFormats,
                                slot, draw.next[0] != '\0' ? draw.next : nullptr);
            nextAsked = true;
            if (!loaded) MarkPictureBad(source, draw.entry);
        }
        if (loaded || attempt >= draw.redraws) break;
    }
    if (!nextAsked && draw.next[0] != '\0')
        PrefetchPicture(textures.decodeAhead, draw.next, draw.libraryFormats, slots.cropAspect);
    if (loaded && draw.shown != nullptr) ++*draw.shown;
    if (!loaded && (drew || slot != 0)) {
        const bool keepShown =
            draw.keepsOnFailure && drew && keep >= 0 && slots.pixels[keep] != nullptr;
        // A failed decode has left the slot black already.
        if (keepShown || !tried)
            PlaceSlotImage(slots, keepShown ? slots.pixels[keep] : nullptr, slot);
    }
}

// Until a picture has shown, the entries not tried yet are tried at once,
// in the source's order and for a few milliseconds of each frame, rather
// than one random draw at each pick: a folder of broken files is known to
// show nothing as soon as its walk ends, and a good picture behind broken
// ones shows within frames. No draw is made, so later picks stay as they
// were; a recording's clock stands still within a frame, so it tries them
// all at once and stays the same from run to run.
constexpr uint32_t kUntriedMsPerFrame = 8;

bool TryUntriedEntries(TextureState& textures, Device* device) {
    PictureSource source = SourceOf(textures);
    PictureDraw& draw = textures.draw;
    RefreshPictures(source);
    const Platform& p = *textures.slots.platform;
    const uint32_t began = p.tickMs(p.context);
    bool tried = false;
    for (;;) {
        if (tried && p.tickMs(p.context) - began >= kUntriedMsPerFrame) break;
        const Drawn untried = NextUntried(source, draw);
        if (untried == Drawn::Nothing) break;
        if (untried == Drawn::Bad) continue;
        tried = true;
        if (LoadPickedImage(textures.decodeAhead, textures.slots, device, draw.path,
                            draw.libraryFormats, 0)) {
            ++*draw.shown;
            PredictPick(textures, source);
            return true;
        }
        MarkPictureBad(source, draw.entry);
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

    // A source that had nothing at the start (a library whose top level
    // holds no picture): the first picture comes as soon as it is found,
    // rather than at the first fade.
    if (slots.pixels[0] == nullptr && !cycle.fadeSwapped && !pickPending) {
        PictureSource source = SourceOf(textures);
        if (FoundPicturesSince(source)) {
            LoadPick(textures, device, 0, -1);
            cycle.lastChangeTime = t;
        }
    }

    // A first pick that showed nothing: black stays, without fades between
    // black pictures, while the untried entries are tried.
    if (slots.pixels[0] != nullptr && !cycle.fadeSwapped && OffersUntried(SourceOf(textures))) {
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
