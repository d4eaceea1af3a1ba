// Builds whose decoder runs on the host's device decode on the host's thread:
// the prefetcher holds nothing, every pick is the loader's to decode, and
// there is no worker.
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
Prefetched TakePrefetched(DecodeAhead&, const char*, bool, float, const char*, Texture** picture) {
    *picture = nullptr;
    return Prefetched::None;  // the loader decodes every pick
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
