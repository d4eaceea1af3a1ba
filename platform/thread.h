// The core's own threads and their locks, on POSIX threads or on Win32
// threads (Debian's mingw-w64 default, the win32 thread model, has no
// std::thread). The primitives start zeroed and need no set-up, so records
// holding them can be constant-initialised.
#pragma once

#include <cstdint>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace tp {

#if defined(_WIN32)
struct Mutex {
    void* lock = nullptr;  // an SRWLOCK, which starts as zero
};
struct Condition {
    void* variable = nullptr;  // a CONDITION_VARIABLE, likewise
};
struct Thread {
    void* handle = nullptr;
    void (*main)(void*) = nullptr;
    void* argument = nullptr;
};
#else
struct Mutex {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
};
struct Condition {
    pthread_cond_t variable = PTHREAD_COND_INITIALIZER;
};
struct Thread {
    pthread_t handle{};
    void (*main)(void*) = nullptr;
    void* argument = nullptr;
};
#endif

void LockMutex(Mutex* mutex);
void UnlockMutex(Mutex* mutex);
// Unlocks, waits for a signal, locks again (wakes may be spurious).
void WaitCondition(Condition* condition, Mutex* mutex);
// The same, but no later than `deadline` (MonotonicNs); false when it passed.
bool WaitConditionUntil(Condition* condition, Mutex* mutex, int64_t deadline);
// A monotonic clock in nanoseconds, for deadlines.
int64_t MonotonicNs();
// A number for the calling thread, the same on every call from it and
// never 0 (which records use for "no thread yet").
uint64_t CurrentThreadId();
void SignalCondition(Condition* condition);
void BroadcastCondition(Condition* condition);

// Runs main(argument) on a new thread named `name` (where threads have names);
// *thread must stay put until joined. On POSIX the thread starts with every
// signal blocked, so that signals keep going to the host's threads. False
// when no thread could be made.
bool StartThread(Thread* thread, void (*main)(void*), void* argument, const char* name = nullptr);
void JoinThread(Thread* thread);
// Lets the thread end by itself, unjoined: its resources go when it leaves.
void DetachThread(Thread* thread);
// Keeps this code mapped until the process ends, for a detached thread that
// may still be running it when the host unloads the module.
void KeepCodeLoaded();

// The processors this process may run on (its affinity mask where there is
// one, so a run under taskset counts the cores it was given); at least 1.
int UsableCpuCount();

// Fork handlers (POSIX; Windows has no fork, and this is true there).
bool OnFork(void (*prepare)(), void (*parent)(), void (*child)());
// In a forked child: the primitive as new, whatever state the fork caught.
void ResetInChild(Mutex* mutex);
void ResetInChild(Condition* condition);

// Holds a mutex for a scope.
struct MutexLock {
    explicit MutexLock(Mutex* m) : mutex(m) { LockMutex(mutex); }
    ~MutexLock() { UnlockMutex(mutex); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    Mutex* mutex;
};

}  // namespace tp
