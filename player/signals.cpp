#include "player/signals.h"

#include <csignal>
#include <initializer_list>

namespace tp::player {
namespace {

volatile std::sig_atomic_t gQuit = 0;

extern "C" void OnQuitSignal(int) {
    gQuit = 1;
}

}  // namespace

void InstallQuitSignals() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
    // A dead ffmpeg shows as a failed write, not as a killed player.
    std::signal(SIGPIPE, SIG_IGN);
}

bool QuitRequested() {
    return gQuit != 0;
}
void RequestQuit() {
    gQuit = 1;
}

}  // namespace tp::player
