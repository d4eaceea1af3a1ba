#include "player/signals.h"

#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tp::player {
namespace {

// Time the frame loop gets to end by itself before the player is ended from
// the side. An idle loop ends in a few milliseconds; the rest of the tenth
// of a second a screensaver is given goes to the kernel's freeing of a huge
// picture's memory at the end.
#if defined(__SANITIZE_ADDRESS__)
// A sanitizer build's clean-up is slower, and its exit-time leak check runs
// only when the loop ends by itself: it gets longer.
constexpr long kQuitGraceNs = 200L * 1000 * 1000;
#else
constexpr long kQuitGraceNs = 25L * 1000 * 1000;
#endif

// Written by the handler, read by the frame loop and the deadline thread:
// atomics, lock-free so that the handler may touch them.
std::atomic<bool> gQuit{false};
std::atomic<int> gQuitSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
sem_t gQuitPosted;  // posted by the handler, for the deadline thread

extern "C" void OnQuitSignal(int sig) {
    gQuit.store(true);
    int none = 0;
    gQuitSignal.compare_exchange_strong(none, sig);  // the first signal counts
    sem_post(&gQuitPosted);                          // async-signal-safe
}

[[noreturn]] void DieBy(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);  // not reached
}

// What the deadline thread removes, copied when each folder is made, so
// that it never reads a folder's record while the frame loop tears it down.
// Plain arrays: nothing is destroyed under the thread at exit.
constexpr int kLeftoverSlots = 4;  // the run's folder, and the checks' short-lived ones
pthread_mutex_t gLeftoversMutex = PTHREAD_MUTEX_INITIALIZER;
char gLeftovers[kLeftoverSlots][PATH_MAX];
// Set once the frame loop's own clean-up is done.
std::atomic<bool> gCleanedUp{false};

void RemoveLeftovers() {
    for (const char* folder : gLeftovers) {
        if (folder[0] == '\0') continue;
        const std::string resources = std::string(folder) + "/resources";
        unlink((resources + "/textures").c_str());
        rmdir(resources.c_str());
        rmdir(folder);
    }
}

void* EndAfterGrace(void*) {
    while (gQuitSignal.load() == 0) sem_wait(&gQuitPosted);
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += kQuitGraceNs;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
    // The loop's clean-up is done and its thread ends the player itself.
    if (gCleanedUp.load()) return nullptr;
    // Still here: the loop is stuck. Removing twice is harmless, should the
    // loop get there at the same time.
    pthread_mutex_lock(&gLeftoversMutex);
    RemoveLeftovers();
    const int sig = gQuitSignal.load();
    DieBy(sig != 0 ? sig : SIGTERM);
}

}  // namespace

void InstallQuitSignals() {
    static bool installed = false;
    if (!installed) sem_init(&gQuitPosted, 0, 0);
    installed = true;
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
    // A dead ffmpeg shows as a failed write, not as a killed player; so does
    // a file size limit (EFBIG), and the write's clean-up runs.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool QuitRequested() {
    return gQuit.load();
}
void RequestQuit() {
    gQuit.store(true);
}
int QuitSignal() {
    return gQuitSignal.load();
}

int EndBySignal(int code) {
    const int sig = gQuitSignal.load();
    if (sig == 0) return code;
    gCleanedUp.store(true);
#if defined(__SANITIZE_ADDRESS__)
    // Death by signal skips the exit-time leak check; sanitizer builds run
    // it here so that the hack's tests still see leaks.
    __lsan_do_leak_check();
#endif
    DieBy(sig);
}

void EndPromptlyAfterQuit() {
    static bool started = false;
    if (started) return;
    // Every signal blocked: they keep going to the frame loop's thread,
    // whose sleeps they cut short.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    started = pthread_create(&thread, &attributes, EndAfterGrace, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void NoteFolderToRemoveAtQuit(const std::string& folder) {
    if (folder.empty() || folder.size() >= PATH_MAX) return;
    pthread_mutex_lock(&gLeftoversMutex);
    for (char* slot : gLeftovers) {
        if (slot[0] == '\0') {
            std::memcpy(slot, folder.c_str(), folder.size() + 1);
            break;
        }
    }
    pthread_mutex_unlock(&gLeftoversMutex);
}

void ForgetFolderToRemoveAtQuit(const std::string& folder) {
    pthread_mutex_lock(&gLeftoversMutex);
    for (char* slot : gLeftovers) {
        if (folder == slot) slot[0] = '\0';
    }
    pthread_mutex_unlock(&gLeftoversMutex);
}

}  // namespace tp::player
