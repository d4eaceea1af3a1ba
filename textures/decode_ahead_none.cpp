// Builds whose decoder runs on the host's device decode on the host's thread:
// every pick loads as LoadSlot does, and there is no worker.
#include "textures/decode_ahead.h"

namespace tp {

bool DecodeAheadEnabled() {
    return false;
}
void SetDecodeAheadEnabled(bool) {}
void StartDecodeAhead(const TextureSlots&) {}
void StartDecodeAhead(const TextureSlots&, const PictureLibrary&) {}
void StopDecodeAhead() {}
void EndDecodeAhead() {}
void LoadPickedImage(TextureSlots& slots, Device* device, const char* path, int slot) {
    LoadSlot(slots, device, path, slot);
}
bool LoadLibraryImage(TextureSlots& slots, Device* device, const char* path, int slot) {
    return LoadSlot(slots, device, path, slot);
}
void PredictLibraryPick(const TextureSlots&, const PictureLibrary&) {}
DecodeAheadCounts GetDecodeAheadCounts() {
    return DecodeAheadCounts{};
}
bool DecodeAheadRunning() {
    return false;
}
bool DecodeAheadBusy() {
    return false;
}
bool DecodeAheadPickPending() {
    return false;  // no worker: a pick never waits for one
}
bool DecodeAheadSettled() {
    return true;
}
bool DecodeAheadThreadAlive() {
    return false;
}

}  // namespace tp
