/*
 * Wraps POSIX threads, locks and clocks, with timed waits and the clock both on CLOCK_MONOTONIC. A
 * new thread receives the caller's Thread record itself, and the trampoline reads the function and
 * argument from it, so both are stored before the thread is created.
 */
#if defined(__linux__) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "platform/thread.h"

namespace tp {
namespace {

void* Trampoline(void* arg) {
    Thread* thread = static_cast<Thread*>(arg);
    thread->main(thread->argument);
    return nullptr;
}

}  // namespace

void LockMutex(Mutex* mutex) {
    pthread_mutex_lock(&mutex->lock);
}
void UnlockMutex(Mutex* mutex) {
    pthread_mutex_unlock(&mutex->lock);
}
void WaitCondition(Condition* condition, Mutex* mutex) {
    pthread_cond_wait(&condition->variable, &mutex->lock);
}
// The deadline is a point in time, not a duration, so a caller woken spuriously can wait again
// with the same value. 2'500'000'000 becomes 2 s and 500'000'000 ns. The mutex is held again after
// a timeout too.
bool WaitConditionUntil(Condition* condition, Mutex* mutex, int64_t deadline) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadline / 1'000'000'000);
    until.tv_nsec = static_cast<long>(deadline % 1'000'000'000);
    return pthread_cond_clockwait(&condition->variable, &mutex->lock, CLOCK_MONOTONIC, &until) == 0;
}
int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}
void SignalCondition(Condition* condition) {
    pthread_cond_signal(&condition->variable);
}
void BroadcastCondition(Condition* condition) {
    pthread_cond_broadcast(&condition->variable);
}

bool StartThread(Thread* thread, void (*main)(void*), void* argument, const char* name) {
    thread->main = main;
    thread->argument = argument;
    sigset_t all, previous;
    sigfillset(&all);
    // A new thread inherits its creator's mask, so blocking here leaves no moment in which it
    // could take a signal. The caller's mask comes back below whether or not the start worked.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const bool started = pthread_create(&thread->handle, nullptr, Trampoline, thread) == 0;
    if (started && name != nullptr) pthread_setname_np(thread->handle, name);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

void JoinThread(Thread* thread) {
    pthread_join(thread->handle, nullptr);
}

int UsableCpuCount() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails when the kernel's mask is larger than cpu_set_t; the count of online processors then
    // stands in.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

void DetachThread(Thread* thread) {
    pthread_detach(thread->handle);
}

void KeepCodeLoaded() {
    // Marks the object this code is in as never to be unloaded (the
    // executable itself, in-process, where this changes nothing).
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KeepCodeLoaded), &info) == 0 || info.dli_fname == nullptr)
        return;
    // RTLD_NOLOAD finds the object already mapped instead of loading one, and RTLD_NODELETE sticks
    // to it, so the handle need not be kept.
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool OnFork(void (*prepare)(), void (*parent)(), void (*child)()) {
    return pthread_atfork(prepare, parent, child) == 0;
}
void ResetInChild(Mutex* mutex) {
    // Initialised afresh, not unlocked: the thread that held it in the parent does not exist in
    // the child.
    pthread_mutex_init(&mutex->lock, nullptr);
}
void ResetInChild(Condition* condition) {
    pthread_cond_init(&condition->variable, nullptr);
}

}  // namespace tp
