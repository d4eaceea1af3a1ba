// The loader: one question to the prefetcher, on a miss one decode, then
// the slot.
#include "textures/loader.h"

#include "textures/texture_from_file.h"

namespace tp {

bool LoadPickedImage(DecodeAhead& prefetcher, TextureSlots& slots, Device* device, const char* path,
                     bool libraryFormats, int slot, const char* next) {
    if (path == nullptr) return PlaceDecodedTexture(slots, nullptr, slot);
    Texture* picture = nullptr;
    const Prefetched asked =
        TakePrefetched(prefetcher, path, libraryFormats, slots.cropAspect, next, &picture);
    if (asked != Prefetched::Hit)
        picture = DecodePicture(device, path, slots.size, libraryFormats, slots.cropAspect);
    const bool decoded = PlaceDecodedTexture(slots, picture, slot);
    if (picture != nullptr) picture->Release();
    // Only now, so that the worker starts no decode beside this one.
    if (asked == Prefetched::Miss && next != nullptr)
        PrefetchPicture(prefetcher, next, libraryFormats, slots.cropAspect);
    return decoded;
}

}  // namespace tp
