// The decode-ahead worker (the builds that decode on the CPU: the portable
// build and the Windows screensaver). Its record lives here, outside
// the module's state, because the worker reads and writes it: the host's
// thread and the worker share only this, under its mutex (the request, a
// copy of the path; the cancel flag; the result in the hand-off buffer).
#include "textures/decode_ahead.h"

#include <fenv.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/thread.h"
#include "textures/catalogue.h"
#include "textures/decoder_gdk.h"
#include "textures/slots.h"
#include "tidepool/decode_ahead_setting.h"

namespace tp {
namespace {

// Longer than any catalogue path (a 259-character folder and a name).
constexpr size_t kMaxRequestPath = kLibraryMaxPath;

bool ReadEnabledAtLoad() {
    return ReadDecodeAheadSetting(std::getenv("TIDEPOOL_DECODE_AHEAD")) != DecodeAheadSetting::Off;
}
bool gEnabled = ReadEnabledAtLoad();

// How long Stop waits for the worker to leave; past it, the worker ends by
// itself once the stretch it is in (a loader call that nothing interrupts)
// is over, and the next start or unload joins it.
constexpr long kStopWaitNs = 30L * 1000 * 1000;

struct Worker {
    Mutex mutex;
    Condition wake;    // a request, or quit
    Condition done;    // a decode finished
    Condition exited;  // the thread left WorkerMain
    // Held by the worker over each decode; a fork takes it, so that no
    // decoder or GLib lock is held by the worker at the fork.
    Mutex decoding;
    Thread thread;
    bool started = false;    // a run's worker (host's thread only)
    bool lingering = false;  // a stopped worker not joined yet (host's thread only)
    bool running = false;    // the thread is inside WorkerMain (under the mutex)
    fenv_t hostFloatEnv{};

    // Written by the host's thread.
    char requestPath[kMaxRequestPath] = {};
    bool requestLibrary = false;  // decode with every format the library shows
    float requestCrop = 0.0f;     // DecodeLimits::cropAspect
    uint64_t requestId = 0;       // advanced by every prediction
    bool predicted = false;       // a prediction waits for its pick
    bool quit = false;
    std::atomic<bool> cancel{false};

    // Written by the worker.
    uint64_t takenId = 0;     // the request being, or last, decoded
    uint64_t finishedId = 0;  // the request whose result is in the hand-off buffer
    bool busy = false;
    bool decoded = false;   // the hand-off buffer holds the picture (else: zeros)
    FileIdentity identity;  // of the file the decode read
    uint8_t* handoff = nullptr;

    DecodeAheadCounts counts;
};
Worker gWorker;

using Lock = MutexLock;

// One decode, as LoadSlot's would go, into the hand-off buffer.
void DecodeRequest(Worker& w, const char* path, bool library, float crop) {
    FileIdentity identity;
    bool decoded = false;
    DecodeLimits limits;
    limits.libraryFormats = library;
    limits.cropAspect = crop;
    Lock gate(&w.decoding);
    Texture* texture =
        DecodeImageFile(path, kSlotSize, kSlotSize, limits, DecodeControl{&w.cancel, &identity});
    Lock lock(&w.mutex);
    if (texture != nullptr) {
        // After a Stop the hand-off buffer is no longer this run's.
        if (w.takenId == w.requestId && !w.quit) decoded = CopyDecodedImage(texture, w.handoff);
        texture->Release();
    }
    w.busy = false;
    if (w.takenId == w.requestId && !w.cancel.load()) {
        w.finishedId = w.takenId;
        w.decoded = decoded;
        w.identity = identity;
    }
    BroadcastCondition(&w.done);
}

void WorkerMain(void* arg) {
    Worker& w = *static_cast<Worker*>(arg);
    fesetenv(&w.hostFloatEnv);
    char path[kMaxRequestPath];
    Lock lock(&w.mutex);
    for (;;) {
        while (!w.quit && w.takenId == w.requestId) WaitCondition(&w.wake, &w.mutex);
        if (w.quit) break;
        w.takenId = w.requestId;
        w.cancel.store(false);
        w.busy = true;
        std::memcpy(path, w.requestPath, sizeof(path));
        const bool library = w.requestLibrary;
        const float crop = w.requestCrop;
        UnlockMutex(&w.mutex);
        DecodeRequest(w, path, library, crop);
        LockMutex(&w.mutex);
    }
    w.running = false;
    BroadcastCondition(&w.exited);
}

// The stopped worker, should it still be finishing a stretch: joined.
void JoinLingering(Worker& w) {
    if (!w.lingering) return;
    JoinThread(&w.thread);
    w.lingering = false;
}

// Fork: the prepare handler waits until the worker is outside the decoder
// (its decode cancelled) and holds it there; the parent goes on as before;
// in the child, which has no worker, the prefetch is void and picks decode
// on the host's thread until the next start.
void BeforeFork() {
    Worker& w = gWorker;
    w.cancel.store(true);
    LockMutex(&w.decoding);
    LockMutex(&w.mutex);
}
void AfterForkInParent() {
    Worker& w = gWorker;
    UnlockMutex(&w.mutex);
    UnlockMutex(&w.decoding);
}
void AfterForkInChild() {
    Worker& w = gWorker;
    ResetInChild(&w.mutex);
    ResetInChild(&w.decoding);
    ResetInChild(&w.wake);
    ResetInChild(&w.done);
    ResetInChild(&w.exited);
    w.started = w.lingering = w.running = false;
    w.predicted = false;
    w.busy = false;
    w.takenId = w.requestId;
}

// Hands the worker a path to decode ahead.
void Request(Worker& w, const char* path, bool library, float crop) {
    const size_t length = std::strlen(path);
    if (length >= kMaxRequestPath) return;
    Lock lock(&w.mutex);
    std::memcpy(w.requestPath, path, length + 1);
    w.requestLibrary = library;
    w.requestCrop = crop;
    ++w.requestId;
    w.predicted = true;
    ++w.counts.requests;
    w.cancel.store(true);  // whatever is in flight is no longer wanted
    SignalCondition(&w.wake);
}

// Hands the worker the entry the generator's next draw would pick.
void PredictNextPick(const TextureSlots& slots) {
    Worker& w = gWorker;
    if (!w.started || gPlatform.peekRandom == nullptr) return;
    if (slots.head == nullptr || slots.count <= 0) return;
    const char* path = CatalogueEntryForDraw(slots, gPlatform.peekRandom());
    if (path == nullptr) return;
    Request(w, path, false, slots.cropAspect);
}

// Under the mutex: the prefetch into `slot` when it is of `path`, finished
// (waited for) and its file unchanged.
bool TakePrefetch(Worker& w, TextureSlots& slots, const char* path, int slot, bool library,
                  bool* decoded) {
    // A prefetch cut to another shape (the view was resized) is not this pick's.
    if (!w.predicted || w.requestLibrary != library || w.requestCrop != slots.cropAspect ||
        std::strcmp(w.requestPath, path) != 0)
        return false;
    while (w.finishedId != w.requestId && (w.busy || w.takenId != w.requestId))
        WaitCondition(&w.done, &w.mutex);
    if (w.finishedId != w.requestId || w.handoff == nullptr) return false;
    if (!StillSameFile(path, w.identity)) return false;
    PlaceSlotImage(slots, w.decoded ? w.handoff : nullptr, slot);
    *decoded = w.decoded;
    return true;
}

// Starts the worker; false when it does not run.
bool StartWorker() {
    Worker& w = gWorker;
    StopDecodeAhead();
    JoinLingering(w);
    static const bool forkHandlers = OnFork(BeforeFork, AfterForkInParent, AfterForkInChild);
    if (!forkHandlers || !gEnabled || gPlatform.peekRandom == nullptr) return false;
    if (w.handoff == nullptr) w.handoff = static_cast<uint8_t*>(std::malloc(kSlotBytes));
    if (w.handoff == nullptr) return false;
    w.requestId = w.takenId = w.finishedId = 0;
    w.predicted = false;
    w.quit = false;
    w.busy = false;
    w.cancel.store(false);
    fegetenv(&w.hostFloatEnv);

    // Named, so that it can be told from the host's threads (and tools').
    w.running = true;
    w.started = StartThread(&w.thread, WorkerMain, &w, "tidepool-decode");
    if (!w.started) w.running = false;
    return w.started;
}

// A pick of `path` into `slot`, from the prefetch when it is this one; true
// when it decoded.
bool LoadPicked(TextureSlots& slots, Device* device, const char* path, int slot, bool library) {
    Worker& w = gWorker;
    bool used = false, decoded = false;
    if (w.started && path != nullptr) {
        Lock lock(&w.mutex);
        used = TakePrefetch(w, slots, path, slot, library, &decoded);
        w.predicted = false;
        ++(used ? w.counts.used : w.counts.dropped);
        if (!used) w.cancel.store(true);
    }
    if (used) return decoded;
    // The device's decoder stretches the whole picture; a cut one is decoded here.
    if (!library && !(slots.cropAspect > 0.0f)) return LoadSlot(slots, device, path, slot);
    DecodeLimits limits;
    limits.libraryFormats = library;
    limits.cropAspect = slots.cropAspect;
    Texture* texture = DecodeImageFile(path, kSlotSize, kSlotSize, limits);
    decoded = PlaceDecodedTexture(slots, texture, slot);
    if (texture != nullptr) texture->Release();
    return decoded;
}

}  // namespace

bool DecodeAheadEnabled() {
    return gEnabled;
}

void SetDecodeAheadEnabled(bool enabled) {
    gEnabled = enabled;
}

void StartDecodeAhead(const TextureSlots& slots) {
    if (StartWorker()) PredictNextPick(slots);
}

void StartDecodeAhead(const TextureSlots& slots, const PictureLibrary& library) {
    if (StartWorker()) PredictLibraryPick(slots, library);
}

void StopDecodeAhead() {
    Worker& w = gWorker;
    if (!w.started) return;
    w.started = false;
    bool left;
    {
        Lock lock(&w.mutex);
        w.quit = true;
        w.cancel.store(true);
        SignalCondition(&w.wake);
        const int64_t until = MonotonicNs() + kStopWaitNs;
        while (w.running && WaitConditionUntil(&w.exited, &w.mutex, until)) {
        }
        left = !w.running;
    }
    if (left) {
        JoinThread(&w.thread);
    } else {
        w.lingering = true;
    }
}

void EndDecodeAhead() {
    Worker& w = gWorker;
    StopDecodeAhead();
    JoinLingering(w);
    std::free(w.handoff);
    w.handoff = nullptr;
}

void LoadPickedImage(TextureSlots& slots, Device* device, const char* path, int slot) {
    LoadPicked(slots, device, path, slot, false);
    PredictNextPick(slots);
}

bool LoadLibraryImage(TextureSlots& slots, Device* device, const char* path, int slot) {
    return LoadPicked(slots, device, path, slot, true);
}

void PredictLibraryPick(const TextureSlots& slots, const PictureLibrary& library) {
    Worker& w = gWorker;
    if (!w.started) return;
    int ahead = 0;
    for (int attempt = 0; attempt <= kLibraryRedraws; ++attempt) {
        int used = 0;
        const int64_t index = PeekLibraryIndex(library, ahead, &used);
        if (index < 0) return;
        ahead += used;
        if ((LibraryEntryAt(library, static_cast<uint32_t>(index)).flags & kEntryBad) != 0)
            continue;
        char path[kMaxRequestPath];
        if (FormLibraryPath(library, static_cast<uint32_t>(index), path, sizeof(path)))
            Request(w, path, true, slots.cropAspect);
        return;
    }
}

DecodeAheadCounts GetDecodeAheadCounts() {
    Lock lock(&gWorker.mutex);
    return gWorker.counts;
}

bool DecodeAheadRunning() {
    return gWorker.started;
}

bool DecodeAheadBusy() {
    Lock lock(&gWorker.mutex);
    return gWorker.busy;
}

bool DecodeAheadSettled() {
    Lock lock(&gWorker.mutex);
    return !gWorker.started || (gWorker.takenId == gWorker.requestId && !gWorker.busy);
}

bool DecodeAheadThreadAlive() {
    Lock lock(&gWorker.mutex);
    return gWorker.running;
}

}  // namespace tp
