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
void SignalCondition(Condition* condition) {
    WakeConditionVariable(Native(condition));
}
void BroadcastCondition(Condition* condition) {
    WakeAllConditionVariable(Native(condition));
}

bool StartThread(Thread* thread, void (*main)(void*), void* argument) {
    thread->main = main;
    thread->argument = argument;
    thread->handle = CreateThread(nullptr, 0, Trampoline, thread, 0, nullptr);
    return thread->handle != nullptr;
}

void JoinThread(Thread* thread) {
    WaitForSingleObject(static_cast<HANDLE>(thread->handle), INFINITE);
    CloseHandle(static_cast<HANDLE>(thread->handle));
    thread->handle = nullptr;
}

}  // namespace tp
