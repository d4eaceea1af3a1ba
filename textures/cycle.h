// The clock-driven hold / cross-fade schedule of the images.
#pragma once

#include <cstdint>

#include "textures/catalogue.h"
#include "textures/decode_ahead.h"
#include "textures/library.h"
#include "textures/picture_source.h"
#include "textures/slots.h"
#include "tidepool/device.h"
#include "tidepool/tunables.h"

namespace tp {

struct ImageCycle {
    bool firstImagePending = true;  // the first image has not been placed yet
    float lastChangeTime = 0.0f;    // smoothedClock when the current image became the sole one
    bool fadeSwapped = false;       // this fade has already swapped the slots and loaded its image
};

// The texture subsystem's record.
struct TextureState {
    TextureSlots slots;                       // four image slots and the catalogue
    ImageCycle cycle;                         // hold / cross-fade schedule
    DecodeAhead decodeAhead;                  // the prefetcher: the next pick, decoded on a thread
    char imageFolder[kImageFolderSize] = {};  // rebuilt at every start
    // The in-process core's picture library, in place of the catalogue's
    // picks when a session asks for it; null in the module.
    bool libraryMode = false;
    bool libraryInBackground = false;   // subfolders walked on the library's thread
    PictureLibrary* library = nullptr;  // owned; from the first library start to unload
    // In-process hosts: pictures shown upright (slots laid in bottom-up from
    // the next start on); the module keeps its own look.
    bool upright = false;
    // A pick whose picture is still being decoded ahead waits for it. Off,
    // the picture on show stays (its hold lengthens) until that decode is
    // done, so that no frame stalls; runs whose frames must not depend on
    // the machine's speed (records, tests) keep it on.
    bool picksWait = true;
    PictureDraw draw;  // the last pick's draw: the picture it asked for, and the next
};

// After a start's last draw: the decode-ahead, and its first prediction.
void StartPicks(TextureState& textures);
// One frame of the schedule at smoothedClock `clock`; decodes with `device`.
void AdvanceImageCycle(TextureState& textures, Device* device, const Tunables& tunables,
                       float clock);

}  // namespace tp
