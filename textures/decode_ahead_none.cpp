// Builds whose decoder runs on the host's device decode on the host's thread:
// every pick loads as LoadSlot does, and there is no worker.
#include "textures/decode_ahead.h"

namespace tp {

bool DecodeAheadEnabled() {
    return false;
}
void SetDecodeAheadEnabled(bool) {}
void SetDecodeAheadHook(void (*)(const char*)) {}
void StartDecodeAhead(DecodeAhead&, const Platform&, int32_t) {}
void StopDecodeAhead(DecodeAhead&) {}
void EndDecodeAhead(DecodeAhead&) {}
bool LoadPickedImage(DecodeAhead&, TextureSlots& slots, Device* device, const char* path, bool,
                     int slot) {
    return LoadSlot(slots, device, path, slot);
}
void PrefetchPicture(DecodeAhead&, const char*, bool, float) {}
bool DecodeAheadPickPending(const DecodeAhead&) {
    return false;  // no worker: a pick never waits for one
}
DecodeAheadCounts GetDecodeAheadCounts(const DecodeAhead&) {
    return DecodeAheadCounts{};
}
bool DecodeAheadRunning(const DecodeAhead&) {
    return false;
}
bool DecodeAheadBusy(const DecodeAhead&) {
    return false;
}
bool DecodeAheadSettled(const DecodeAhead&) {
    return true;
}
bool DecodeAheadThreadAlive() {
    return false;
}

}  // namespace tp
