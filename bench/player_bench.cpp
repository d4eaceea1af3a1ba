// SIGTERM to the end of `tidepool --root` while its start and its frames
// decode an 11000 x 11000 RLE BMP, whose loader set-up nothing interrupts:
// in-process and through the built module (--module), decoding ahead on
// and off. SIGKILL, which nothing delays, gives the floor in the same run:
// the kernel's freeing of the picture's few hundred megabytes. Run under
// xvfb-run and compare the medians:
//   xvfb-run -a build/release/bench/player_bench --benchmark_repetitions=1
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_pictures.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The signal lands 0 to 1.2 s after the player made its private folder:
// in the start's check of the pictures, in the first frame's pick, or in a
// later frame's.
void BM_HackQuitLatency(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("no X display: xvfb-run");
    const bool viaModule = state.range(0) != 0;
    const bool ahead = state.range(1) != 0;
    const int sig = static_cast<int>(state.range(2));
    const fs::path pictures = tp::bench::Scratch() / "slow";
    fs::create_directories(pictures);
    if (!fs::exists(pictures / "slow.bmp"))
        fs::create_symlink(tp::bench::HugeRleBmp(), pictures / "slow.bmp");
    const fs::path tmp = tp::bench::Scratch() / "tmp";
    fs::create_directories(tmp);

    std::vector<std::string> args = {TIDEPOOL_PLAYER_BIN, "--root", "--images", pictures.string()};
    if (viaModule) {
        args.insert(args.end(), {"--module", TIDEPOOL_MODULE_LIB});
    } else {
        args.insert(args.end(), {"--hold", "0.2", "--fade", "0.1"});  // a pick every few frames
    }
    std::vector<std::string> env = {"TMPDIR=" + tmp.string(),
                                    std::string("TIDEPOOL_DECODE_AHEAD=") + (ahead ? "1" : "0")};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("TMPDIR=", 0) != 0 && entry.rfind("TIDEPOOL_DECODE_AHEAD=", 0) != 0 &&
            entry.rfind("XSCREENSAVER_WINDOW=", 0) != 0)
            env.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<double> latencies;
    int round = 0, failed = 0;
    for (auto _ : state) {
        for (const auto& left : fs::directory_iterator(tmp)) fs::remove_all(left.path());
        pid_t pid = -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            return state.SkipWithError("cannot start the player");
        posix_spawn_file_actions_destroy(&actions);
        while (fs::is_empty(tmp)) std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * (round++ % 13)));
        const auto sent = Clock::now();
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        state.SetIterationTime(ms / 1000);
        latencies.push_back(ms);
        if (!WIFSIGNALED(status) || WTERMSIG(status) != sig ||
            (sig == SIGTERM && !fs::is_empty(tmp)))
            ++failed;
    }
    state.counters["median_ms"] = Median(latencies);
    state.counters["slowest_ms"] = *std::max_element(latencies.begin(), latencies.end());
    state.counters["not_ended_by_it_or_left_files"] = failed;
}

}  // namespace

BENCHMARK(BM_HackQuitLatency)
    ->ArgNames({"module", "decode_ahead", "signal"})
    ->ArgsProduct({{0, 1}, {0, 1}, {SIGTERM, SIGKILL}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);

BENCHMARK_MAIN();
