#include "player/pacer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "player/signals.h"

namespace tp::player {
namespace {

// The pacer's sleep is where a hack spends most of its time: a quit signal
// arriving then must end it, not wait out the frame. The interval is far
// longer than the test's bound. In a child, whose quit request then goes
// with it.
TEST(Pacer, AQuitSignalCutsTheSleepShort) {
    // Held back until the child's handler is in place, which would otherwise
    // die of it.
    sigset_t hup, before;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    sigprocmask(SIG_BLOCK, &hup, &before);
    const pid_t child = fork();
    if (child == 0) {
        InstallQuitSignals();
        sigprocmask(SIG_SETMASK, &before, nullptr);
        Pacer pacer(600000.0);
        const auto started = std::chrono::steady_clock::now();
        pacer.Wait();
        const bool prompt = std::chrono::steady_clock::now() - started < std::chrono::seconds(60);
        _exit(prompt && QuitRequested() ? 0 : 1);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    ASSERT_GE(child, 0);
    // Until the child ends: one sent before its sleep starts is missed by it.
    int status = 0;
    for (int tries = 0; waitpid(child, &status, WNOHANG) == 0 && tries < 600; ++tries) {
        kill(child, SIGHUP);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the child did not end by itself";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tp::player
