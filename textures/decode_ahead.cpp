// The decode-ahead worker (portable build). Its record lives here, outside
// the module's state, because the worker reads and writes it: the host's
// thread and the worker share only this, under its mutex (the request, a
// copy of the path; the cancel flag; the result in the hand-off buffer).
#include "textures/decode_ahead.h"

#include <fenv.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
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
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;    // a request, or quit
    pthread_cond_t done = PTHREAD_COND_INITIALIZER;    // a decode finished
    pthread_cond_t exited = PTHREAD_COND_INITIALIZER;  // the thread left WorkerMain
    // Held by the worker over each decode; a fork takes it, so that no
    // decoder or GLib lock is held by the worker at the fork.
    pthread_mutex_t decoding = PTHREAD_MUTEX_INITIALIZER;
    pthread_t thread{};
    bool started = false;    // a run's worker (host's thread only)
    bool lingering = false;  // a stopped worker not joined yet (host's thread only)
    bool running = false;    // the thread is inside WorkerMain (under the mutex)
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
    w.running = false;
    pthread_cond_broadcast(&w.exited);
    return nullptr;
}

// The stopped worker, should it still be finishing a stretch: joined.
void JoinLingering(Worker& w) {
    if (!w.lingering) return;
    pthread_join(w.thread, nullptr);
    w.lingering = false;
}

// Fork: the prepare handler waits until the worker is outside the decoder
// (its decode cancelled) and holds it there; the parent goes on as before;
// in the child, which has no worker, the prefetch is void and picks decode
// on the host's thread until the next start.
void BeforeFork() {
    Worker& w = gWorker;
    w.cancel.store(true);
    pthread_mutex_lock(&w.decoding);
    pthread_mutex_lock(&w.mutex);
}
void AfterForkInParent() {
    Worker& w = gWorker;
    pthread_mutex_unlock(&w.mutex);
    pthread_mutex_unlock(&w.decoding);
}
void AfterForkInChild() {
    Worker& w = gWorker;
    pthread_mutex_init(&w.mutex, nullptr);
    pthread_mutex_init(&w.decoding, nullptr);
    pthread_cond_init(&w.wake, nullptr);
    pthread_cond_init(&w.done, nullptr);
    pthread_cond_init(&w.exited, nullptr);
    w.started = w.lingering = w.running = false;
    w.predicted = false;
    w.busy = false;
    w.takenId = w.requestId;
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
    const char* path = CatalogueEntryForDraw(slots, gPlatform.peekRandom());
    if (path == nullptr) return;
    Request(w, path, false);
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
    JoinLingering(w);
    static const bool forkHandlers =
        pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) == 0;
    if (!forkHandlers || !gEnabled || gPlatform.peekRandom == nullptr) return false;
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
    w.running = true;
    w.started = pthread_create(&w.thread, nullptr, WorkerMain, &w) == 0;
    if (!w.started) w.running = false;
    // Named, so that it can be told from the host's threads (and tools').
    if (w.started) pthread_setname_np(w.thread, "tidepool-decode");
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
    if (!w.started) return;
    w.started = false;
    bool left;
    {
        Lock lock(&w.mutex);
        w.quit = true;
        w.cancel.store(true);
        pthread_cond_signal(&w.wake);
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += kStopWaitNs;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_nsec -= 1000000000L;
            ++until.tv_sec;
        }
        while (w.running &&
               pthread_cond_clockwait(&w.exited, &w.mutex, CLOCK_MONOTONIC, &until) == 0) {
        }
        left = !w.running;
    }
    if (left) {
        pthread_join(w.thread, nullptr);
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

bool DecodeAheadThreadAlive() {
    Lock lock(&gWorker.mutex);
    return gWorker.running;
}

}  // namespace tp
