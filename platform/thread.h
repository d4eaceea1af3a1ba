// The core's own threads and their locks, on POSIX threads or on Win32
// threads (Debian's mingw-w64 default, the win32 thread model, has no
// std::thread). The primitives start zeroed and need no set-up, so records
// holding them can be constant-initialised.
#pragma once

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
void SignalCondition(Condition* condition);
void BroadcastCondition(Condition* condition);

// Runs main(argument) on a new thread; *thread must stay put until joined.
// On POSIX the thread starts with every signal blocked, so that signals keep
// going to the host's threads. False when no thread could be made.
bool StartThread(Thread* thread, void (*main)(void*), void* argument);
void JoinThread(Thread* thread);

// Holds a mutex for a scope.
struct MutexLock {
    explicit MutexLock(Mutex* m) : mutex(m) { LockMutex(mutex); }
    ~MutexLock() { UnlockMutex(mutex); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    Mutex* mutex;
};

}  // namespace tp
