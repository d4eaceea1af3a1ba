// The decode-ahead worker (portable build). Its record lives here, outside
// the module's state, because the worker reads and writes it: the host's
// thread and the worker share only this, under its mutex (the request, a
// copy of the path; the cancel flag; the result in the hand-off buffer).
#include "textures/decode_ahead.h"

#include <fenv.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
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

struct Worker {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;  // a request, or quit
    pthread_cond_t done = PTHREAD_COND_INITIALIZER;  // a decode finished
    pthread_t thread{};
    bool started = false;  // host's thread only
    fenv_t hostFloatEnv{};

    // Written by the host's thread.
    char requestPath[kMaxRequestPath] = {};
    bool requestLibrary = false;  // decode with every format the library shows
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

struct Lock {
    explicit Lock(pthread_mutex_t* m) : mutex(m) { pthread_mutex_lock(mutex); }
    ~Lock() { pthread_mutex_unlock(mutex); }
    pthread_mutex_t* mutex;
};

// One decode, as LoadSlot's would go, into the hand-off buffer.
void DecodeRequest(Worker& w, const char* path, bool library) {
    FileIdentity identity;
    bool decoded = false;
    DecodeLimits limits;
    limits.libraryFormats = library;
    Texture* texture =
        DecodeImageFile(path, kSlotSize, kSlotSize, limits, DecodeControl{&w.cancel, &identity});
    Lock lock(&w.mutex);
    if (texture != nullptr) {
        if (w.takenId == w.requestId) decoded = CopyDecodedImage(texture, w.handoff);
        texture->Release();
    }
    w.busy = false;
    if (w.takenId == w.requestId && !w.cancel.load()) {
        w.finishedId = w.takenId;
        w.decoded = decoded;
        w.identity = identity;
    }
    pthread_cond_broadcast(&w.done);
}

void* WorkerMain(void* arg) {
    Worker& w = *static_cast<Worker*>(arg);
    fesetenv(&w.hostFloatEnv);
    char path[kMaxRequestPath];
    Lock lock(&w.mutex);
    for (;;) {
        while (!w.quit && w.takenId == w.requestId) pthread_cond_wait(&w.wake, &w.mutex);
        if (w.quit) break;
        w.takenId = w.requestId;
        w.cancel.store(false);
        w.busy = true;
        std::memcpy(path, w.requestPath, sizeof(path));
        const bool library = w.requestLibrary;
        pthread_mutex_unlock(&w.mutex);
        DecodeRequest(w, path, library);
        pthread_mutex_lock(&w.mutex);
    }
    return nullptr;
}

// Hands the worker a path to decode ahead.
void Request(Worker& w, const char* path, bool library) {
    const size_t length = std::strlen(path);
    if (length >= kMaxRequestPath) return;
    Lock lock(&w.mutex);
    std::memcpy(w.requestPath, path, length + 1);
    w.requestLibrary = library;
    ++w.requestId;
    w.predicted = true;
    ++w.counts.requests;
    w.cancel.store(true);  // whatever is in flight is no longer wanted
    pthread_cond_signal(&w.wake);
}

// Hands the worker the entry the generator's next draw would pick.
void PredictNextPick(const TextureSlots& slots) {
    Worker& w = gWorker;
    if (!w.started || gPlatform.peekRandom == nullptr) return;
    if (slots.head == nullptr || slots.count <= 0) return;
    const int k = gPlatform.peekRandom() % slots.count;
    const ImagePathNode* node = slots.head;
    for (int i = 0; i < k && node != nullptr; ++i) node = node->next;
    if (node == nullptr) return;
    Request(w, node->path, false);
}

// Under the mutex: the prefetch into `slot` when it is of `path`, finished
// (waited for) and its file unchanged.
bool TakePrefetch(Worker& w, TextureSlots& slots, const char* path, int slot, bool library,
                  bool* decoded) {
    if (!w.predicted || w.requestLibrary != library || std::strcmp(w.requestPath, path) != 0)
        return false;
    while (w.finishedId != w.requestId && (w.busy || w.takenId != w.requestId))
        pthread_cond_wait(&w.done, &w.mutex);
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
    if (!gEnabled || gPlatform.peekRandom == nullptr) return false;
    if (w.handoff == nullptr) w.handoff = static_cast<uint8_t*>(std::malloc(kSlotBytes));
    if (w.handoff == nullptr) return false;
    w.requestId = w.takenId = w.finishedId = 0;
    w.predicted = false;
    w.quit = false;
    w.busy = false;
    w.cancel.store(false);
    fegetenv(&w.hostFloatEnv);

    // The thread starts with every signal blocked, so that they keep going
    // to the host's threads.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    w.started = pthread_create(&w.thread, nullptr, WorkerMain, &w) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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
    if (!library) return LoadSlot(slots, device, path, slot);
    DecodeLimits limits;
    limits.libraryFormats = true;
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
    if (w.started) {
        {
            Lock lock(&w.mutex);
            w.quit = true;
            w.cancel.store(true);
            pthread_cond_signal(&w.wake);
        }
        pthread_join(w.thread, nullptr);
        w.started = false;
    }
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

void PredictLibraryPick(const TextureSlots&, const PictureLibrary& library) {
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
            Request(w, path, true);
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

}  // namespace tp
