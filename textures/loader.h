// The loader: a picked picture into its slot. It asks the prefetcher for
// the picture, decodes it here when the prefetcher has none, and places it.
#pragma once

#include "textures/decode_ahead.h"
#include "textures/slots.h"
#include "tidepool/device.h"

namespace tp {

// `path` into `slot`, exactly as LoadSlot would put it (with every format
// the library shows when `libraryFormats`): the prefetcher's picture when it
// holds this one, else decoded on the host's thread by the one decode
// route. The prefetcher is then handed `next` (null: nothing) to decode
// ahead, after that decode when there was one. True when it decoded; else
// the slot is black.
bool LoadPickedImage(DecodeAhead& prefetcher, TextureSlots& slots, Device* device, const char* path,
                     bool libraryFormats, int slot, const char* next = nullptr);

}  // namespace tp
