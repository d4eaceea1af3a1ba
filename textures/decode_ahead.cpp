// The prefetcher's worker (the builds that decode on the CPU: the portable
// build and the Windows screensaver). Its record is an allocation of its
// own, which the core's DecodeAhead points to, because the worker reads and
// writes it: the host's thread and the worker share only this, under its
// mutex (the request, a copy of the path; the cancel flag; the decoded
// texture, handed over whole).
//
// Each run's worker has a record of its own. A Stop that finds the worker
// inside a stretch that cannot be cut short (a loader's set-up of a huge
// picture) hands the record over to it: the worker frees it on leaving,
// and nothing, not even unload, waits for it.
#include "textures/decode_ahead.h"

#include <fenv.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "platform/thread.h"
#include "textures/image_decoder.h"
#include "textures/library.h"
#include "tidepool/decode_ahead_setting.h"

namespace tp {
namespace {

// Any path a pick can ask for (a library path is the longest).
constexpr size_t kMaxRequestPath = kLibraryMaxPath;

bool ReadEnabledAtLoad() {
    return ReadDecodeAheadSetting(std::getenv("TIDEPOOL_DECODE_AHEAD")) != DecodeAheadSetting::Off;
}
bool gEnabled = ReadEnabledAtLoad();

// Run by the worker before each decode (tests: a decode that takes its time).
std::atomic<void (*)(const char*)> gDecodeHook{nullptr};

// How long Stop waits for the worker to leave; past it, the worker ends by
// itself once the stretch it is in is over.
constexpr long kStopWaitNs = 30L * 1000 * 1000;

}  // namespace

struct DecodeWorker {
    Mutex mutex;
    Condition wake;    // a request, or quit
    Condition done;    // a decode finished
    Condition exited;  // the thread left WorkerMain
    // Held by the worker over each decode; a fork takes it, so that no
    // decoder or GLib lock is held by the worker at the fork.
    Mutex decoding;
    Thread thread;
    bool started = false;              // a run's worker (host's thread only)
    bool running = false;              // the thread is inside WorkerMain (under the mutex)
    bool abandoned = false;            // the record is the worker's, to free (under the mutex)
    DecodeWorker* nextLive = nullptr;  // under gLiveMutex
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
    uint64_t finishedId = 0;  // the request whose result is held
    bool busy = false;
    // The finished request's picture (null: it did not decode), until a
    // pick takes it or a new request makes it stale.
    Texture* decoded = nullptr;
    FileIdentity identity;  // of the file the decode read
    // The run's N, set by the host's thread before the worker starts.
    int32_t size = 0;
};

namespace {

using Worker = DecodeWorker;

// Every worker thread not yet gone, of every core, runs' and abandoned
// ones: fork is the process's, so its handlers see them all.
Mutex gLiveMutex;
DecodeWorker* gLive = nullptr;

// A core's run record when its worker runs; null otherwise.
DecodeWorker* Started(const DecodeAhead& ahead) {
    return ahead.run != nullptr && ahead.run->started ? ahead.run : nullptr;
}

using Lock = MutexLock;

// Under the mutex, or with no worker thread: the held picture goes.
void DropDecoded(Worker& w) {
    if (w.decoded != nullptr) w.decoded->Release();
    w.decoded = nullptr;
}

void FreeWorker(Worker* w) {
    DropDecoded(*w);
    delete w;
}

void ForgetLive(Worker* w) {
    Lock lock(&gLiveMutex);
    for (Worker** at = &gLive; *at != nullptr; at = &(*at)->nextLive) {
        if (*at == w) {
            *at = w->nextLive;
            break;
        }
    }
}

// One decode, as the loader's would go; the texture is kept when it is
// still wanted.
void DecodeRequest(Worker& w, const char* path, bool library, float crop) {
    FileIdentity identity;
    DecodeLimits limits;
    limits.libraryFormats = library;
    limits.cropAspect = crop;
    Lock gate(&w.decoding);
    if (void (*hook)(const char*) = gDecodeHook.load()) hook(path);
    Texture* texture =
        DecodeImageFile(path, static_cast<uint32_t>(w.size), static_cast<uint32_t>(w.size), limits,
                        DecodeControl{&w.cancel, &identity});
    {
        Lock lock(&w.mutex);
        w.busy = false;
        if (w.takenId == w.requestId && !w.cancel.load() && !w.quit) {
            DropDecoded(w);
            w.decoded = texture;
            texture = nullptr;
            w.finishedId = w.takenId;
            w.identity = identity;
        }
        BroadcastCondition(&w.done);
    }
    if (texture != nullptr) texture->Release();  // no longer wanted
}

void WorkerMain(void* arg) {
    Worker& w = *static_cast<Worker*>(arg);
    fesetenv(&w.hostFloatEnv);
    char path[kMaxRequestPath];
    LockMutex(&w.mutex);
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
    // Out of the list first: the fork handlers take the list's lock before
    // the record's.
    UnlockMutex(&w.mutex);
    ForgetLive(&w);
    LockMutex(&w.mutex);
    w.running = false;
    const bool mine = w.abandoned;
    BroadcastCondition(&w.exited);
    UnlockMutex(&w.mutex);
    if (mine) FreeWorker(&w);
}

// Fork: the prepare handler waits until every worker is outside the
// decoder (its decode cancelled) and holds it there; the parent goes on as
// before; in the child, which has no worker, the prefetch is void and
// picks decode on the host's thread until the next start.
void BeforeFork() {
    LockMutex(&gLiveMutex);
    for (Worker* w = gLive; w != nullptr; w = w->nextLive) {
        w->cancel.store(true);
        LockMutex(&w->decoding);
        LockMutex(&w->mutex);
    }
}
void AfterForkInParent() {
    for (Worker* w = gLive; w != nullptr; w = w->nextLive) {
        UnlockMutex(&w->mutex);
        UnlockMutex(&w->decoding);
    }
    UnlockMutex(&gLiveMutex);
}
void AfterForkInChild() {
    ResetInChild(&gLiveMutex);
    for (Worker* w = gLive; w != nullptr;) {
        Worker* next = w->nextLive;
        if (w->abandoned) {
            // Abandoned records belong to threads the child does not have.
            FreeWorker(w);
        } else {
            // A core's run: kept for the next start, its worker gone.
            ResetInChild(&w->mutex);
            ResetInChild(&w->decoding);
            ResetInChild(&w->wake);
            ResetInChild(&w->done);
            ResetInChild(&w->exited);
            w->started = false;
            w->running = false;
            w->predicted = false;
            w->busy = false;
            w->takenId = w->requestId;
            w->nextLive = nullptr;
        }
        w = next;
    }
    gLive = nullptr;
}

// Hands the worker a path to decode ahead.
void Request(DecodeAhead& ahead, const char* path, bool library, float crop) {
    Worker& w = *ahead.run;
    const size_t length = std::strlen(path);
    if (length >= kMaxRequestPath) return;
    Lock lock(&w.mutex);
    std::memcpy(w.requestPath, path, length + 1);
    w.requestLibrary = library;
    w.requestCrop = crop;
    ++w.requestId;
    w.predicted = true;
    DropDecoded(w);  // stale now
    ++ahead.counts.requests;
    w.cancel.store(true);  // whatever is in flight is no longer wanted
    SignalCondition(&w.wake);
}

// Under the mutex: the prediction's decode is yet to finish.
bool PredictionPending(const Worker& w) {
    return w.predicted && w.finishedId != w.requestId && (w.busy || w.takenId != w.requestId);
}

// Under the mutex: the prefetch of `path`, finished (waited for) and its
// file unchanged, into *picture; false when it is not this one's.
bool TakePrefetch(Worker& w, const char* path, bool library, float crop, Texture** picture) {
    // A prefetch cut to another shape (the view was resized) is not this pick's.
    if (!w.predicted || w.requestLibrary != library || w.requestCrop != crop ||
        std::strcmp(w.requestPath, path) != 0)
        return false;
    while (PredictionPending(w)) WaitCondition(&w.done, &w.mutex);
    if (w.finishedId != w.requestId) return false;
    if (!StillSameFile(path, w.identity)) return false;
    *picture = w.decoded;
    w.decoded = nullptr;
    return true;
}

// Starts the worker; false when it does not run.
bool StartWorker(DecodeAhead& ahead, const Platform& platform, int32_t size) {
    StopDecodeAhead(ahead);
    static const bool forkHandlers = OnFork(BeforeFork, AfterForkInParent, AfterForkInChild);
    if (!forkHandlers || !gEnabled || platform.peekRandom == nullptr) return false;
    if (ahead.run == nullptr) ahead.run = new (std::nothrow) Worker;
    if (ahead.run == nullptr) return false;
    Worker& w = *ahead.run;
    // This record's thread is gone (an abandoned one keeps its own record).
    DropDecoded(w);
    w.size = size;
    w.requestId = w.takenId = w.finishedId = 0;
    w.predicted = false;
    w.quit = false;
    w.busy = false;
    w.cancel.store(false);
    fegetenv(&w.hostFloatEnv);

    Lock live(&gLiveMutex);
    w.running = true;
    // Named, so that it can be told from the host's threads (and tools').
    w.started = StartThread(&w.thread, WorkerMain, &w, "tidepool-decode");
    if (!w.started) {
        w.running = false;
        return false;
    }
    w.nextLive = gLive;
    gLive = &w;
    return true;
}

}  // namespace

bool DecodeAheadEnabled() {
    return gEnabled;
}

void SetDecodeAheadEnabled(bool enabled) {
    gEnabled = enabled;
}

void SetDecodeAheadHook(void (*hook)(const char* path)) {
    gDecodeHook.store(hook);
}

void StartDecodeAhead(DecodeAhead& ahead, const Platform& platform, int32_t size) {
    StartWorker(ahead, platform, size);
}

void StopDecodeAhead(DecodeAhead& ahead) {
    Worker* run = Started(ahead);
    if (run == nullptr) return;
    Worker& w = *run;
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
        if (!left) {
            // Under the lock: the worker may free the record once it is out.
            w.abandoned = true;
            DetachThread(&w.thread);
        }
    }
    if (left) {
        JoinThread(&w.thread);
        DropDecoded(w);  // the next start asks afresh
        return;
    }
    ahead.run = nullptr;
    KeepCodeLoaded();  // the worker may still be in it when the host unloads us
}

void EndDecodeAhead(DecodeAhead& ahead) {
    StopDecodeAhead(ahead);
    if (ahead.run != nullptr) FreeWorker(ahead.run);
    ahead.run = nullptr;
}

Prefetched TakePrefetched(DecodeAhead& ahead, const char* path, bool libraryFormats,
                          float cropAspect, const char* next, Texture** picture) {
    *picture = nullptr;
    Worker* run = Started(ahead);
    if (run == nullptr) return Prefetched::None;
    bool hit = false;
    {
        Worker& w = *run;
        Lock lock(&w.mutex);
        hit = path != nullptr && TakePrefetch(w, path, libraryFormats, cropAspect, picture);
        w.predicted = false;
        ++(hit ? ahead.counts.used : ahead.counts.dropped);
        if (!hit) {
            w.cancel.store(true);
            DropDecoded(w);
        }
    }
    if (!hit) return Prefetched::Miss;
    if (next != nullptr) Request(ahead, next, libraryFormats, cropAspect);
    return Prefetched::Hit;
}

void PrefetchPicture(DecodeAhead& ahead, const char* path, bool libraryFormats, float cropAspect) {
    if (Started(ahead) != nullptr) Request(ahead, path, libraryFormats, cropAspect);
}

bool DecodeAheadPickPending(const DecodeAhead& ahead) {
    Worker* run = Started(ahead);
    if (run == nullptr) return false;
    Lock lock(&run->mutex);
    return PredictionPending(*run);
}

DecodeAheadCounts GetDecodeAheadCounts(const DecodeAhead& ahead) {
    return ahead.counts;
}

bool DecodeAheadRunning(const DecodeAhead& ahead) {
    return Started(ahead) != nullptr;
}

bool DecodeAheadBusy(const DecodeAhead& ahead) {
    if (ahead.run == nullptr) return false;
    Lock lock(&ahead.run->mutex);
    return ahead.run->busy;
}

bool DecodeAheadSettled(const DecodeAhead& ahead) {
    Worker* run = Started(ahead);
    if (run == nullptr) return true;
    Lock lock(&run->mutex);
    return run->takenId == run->requestId && !run->busy;
}

bool DecodeAheadThreadAlive() {
    Lock lock(&gLiveMutex);
    return gLive != nullptr;
}

}  // namespace tp
