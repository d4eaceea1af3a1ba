/*
 * Maps locks, conditions, threads and the clock onto Win32. The records hold plain pointers, which
 * the Native overloads present to the API as its own types. A thread's handle is closed once, by
 * either JoinThread or DetachThread, and both then clear it.
 */
#include <windows.h>

#include "platform/thread.h"

namespace tp {
namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

SRWLOCK* Native(Mutex* mutex) {
    return reinterpret_cast<SRWLOCK*>(&mutex->lock);
}
CONDITION_VARIABLE* Native(Condition* condition) {
    return reinterpret_cast<CONDITION_VARIABLE*>(&condition->variable);
}

DWORD WINAPI Trampoline(void* arg) {
    Thread* thread = static_cast<Thread*>(arg);
    thread->main(thread->argument);
    return 0;
}

}  // namespace

void LockMutex(Mutex* mutex) {
    AcquireSRWLockExclusive(Native(mutex));
}
void UnlockMutex(Mutex* mutex) {
    ReleaseSRWLockExclusive(Native(mutex));
}
void WaitCondition(Condition* condition, Mutex* mutex) {
    SleepConditionVariableSRW(Native(condition), Native(mutex), INFINITE, 0);
}
// The API takes an interval in milliseconds, so the time left is worked out on each call and
// rounded up: 1'500'000 ns waits 2 ms. Rounding down would turn the last fraction of a millisecond
// into a zero wait and make a retrying caller spin. A deadline already passed returns false
// without letting go of the mutex.
bool WaitConditionUntil(Condition* condition, Mutex* mutex, int64_t deadline) {
    const int64_t left = deadline - MonotonicNs();
    if (left <= 0) return false;
    const DWORD ms = static_cast<DWORD>((left + 999'999) / 1'000'000);
    return SleepConditionVariableSRW(Native(condition), Native(mutex), ms, 0) != FALSE;
}
int64_t MonotonicNs() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole seconds and the remainder are scaled apart, because the counter times 1'000'000'000
    // would overflow 64 bits after about 15 minutes at 10 MHz. At that rate 25'000'001 ticks give
    // 2'000'000'000 + 500'000'100 ns.
    return static_cast<int64_t>(now.QuadPart / frequency * 1'000'000'000 +
                                now.QuadPart % frequency * 1'000'000'000 / frequency);
}
void SignalCondition(Condition* condition) {
    WakeConditionVariable(Native(condition));
}
void BroadcastCondition(Condition* condition) {
    WakeAllConditionVariable(Native(condition));
}

bool StartThread(Thread* thread, void (*main)(void*), void* argument, const char*) {
    thread->main = main;
    thread->argument = argument;
    // The thread may run before this call returns, so main and argument are set first and the
    // trampoline does not rely on handle.
    thread->handle = CreateThread(nullptr, 0, Trampoline, thread, 0, nullptr);
    return thread->handle != nullptr;
}

void JoinThread(Thread* thread) {
    WaitForSingleObject(static_cast<HANDLE>(thread->handle), INFINITE);
    CloseHandle(static_cast<HANDLE>(thread->handle));
    thread->handle = nullptr;
}

int UsableCpuCount() {
    DWORD_PTR process = 0, system = 0;
    // The mask is zero when the process has threads in several processor groups; the system's
    // count is used then.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int n = 0;
        // Each step clears the lowest set bit, so mask 1011 takes three steps and counts 3.
        for (DWORD_PTR m = process; m != 0; m &= m - 1) ++n;
        return n;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

void DetachThread(Thread* thread) {
    // Closing the handle does not stop the thread; it only gives up the means to wait for it.
    CloseHandle(static_cast<HANDLE>(thread->handle));
    thread->handle = nullptr;
}

void KeepCodeLoaded() {
    HMODULE self = nullptr;
    // FROM_ADDRESS makes the second argument an address inside the module, not a name; PIN holds
    // the module until the process ends.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&KeepCodeLoaded), &self);
}

bool OnFork(void (*)(), void (*)(), void (*)()) {
    return true;
}
void ResetInChild(Mutex* mutex) {
    mutex->lock = nullptr;
}
void ResetInChild(Condition* condition) {
    condition->variable = nullptr;
}

}  // namespace tp
