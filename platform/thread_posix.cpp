#include <signal.h>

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
void SignalCondition(Condition* condition) {
    pthread_cond_signal(&condition->variable);
}
void BroadcastCondition(Condition* condition) {
    pthread_cond_broadcast(&condition->variable);
}

bool StartThread(Thread* thread, void (*main)(void*), void* argument) {
    thread->main = main;
    thread->argument = argument;
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const bool started = pthread_create(&thread->handle, nullptr, Trampoline, thread) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

void JoinThread(Thread* thread) {
    pthread_join(thread->handle, nullptr);
}

}  // namespace tp
