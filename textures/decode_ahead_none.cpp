// Builds whose decoder runs on the host's device decode on the host's thread:
// every pick loads as LoadSlot does, and there is no worker.
#include "textures/decode_ahead.h"
#include "textures/slots.h"

namespace tp {

bool DecodeAheadEnabled() {
    return false;
}
void SetDecodeAheadEnabled(bool) {}
void StartDecodeAhead() {}
void StopDecodeAhead() {}
void LoadPickedImage(const char* path, int slot) {
    LoadSlot(path, slot);
}
DecodeAheadCounts GetDecodeAheadCounts() {
    return DecodeAheadCounts{};
}
bool DecodeAheadRunning() {
    return false;
}
bool DecodeAheadBusy() {
    return false;
}

}  // namespace tp
