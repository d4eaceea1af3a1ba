// BM_LibraryScan: the library's whole walk of 100,000 files named as
// pictures in 1,000 folders (10 at the top, 99 below each, 100 files in
// each), against BM_FindTypeF, `find DIR -type f` on the same tree, in the
// same run, with a warm cache. The walk reads no picture.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "textures/catalogue.h"
#include "textures/library.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kTop = 10, kBelow = 99, kFiles = 100;

// Made once per run; removed at exit.
const std::string& Tree() {
    static std::string root;
    if (!root.empty()) return root;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/tidepool-scan-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    char name[64];
    for (int t = 0; t < kTop; ++t) {
        const fs::path top = fs::path(root) / ("20" + std::to_string(10 + t));
        for (int b = -1; b < kBelow; ++b) {
            const fs::path folder = b < 0 ? top : top / ("event-" + std::to_string(b));
            fs::create_directories(folder);
            for (int f = 0; f < kFiles; ++f) {
                std::snprintf(name, sizeof(name), "IMG_%04d.JPG", f);
                close(open((folder / name).c_str(), O_CREAT | O_WRONLY, 0644));
            }
        }
    }
    std::atexit([] { fs::remove_all(root); });
    return root;
}

void BM_LibraryScan(benchmark::State& state) {
    const std::string& root = Tree();
    uint32_t entries = 0;
    for (auto _ : state) {
        tp::TextureSlots slots;
        tp::PictureLibrary* library = nullptr;
        tp::ScanImageFolder(slots, root.c_str());
        tp::BeginLibrary(&library, slots, root.c_str(), false);
        entries = library->entryCount;
        tp::FreeLibrary(&library);
        tp::ClearCatalogue(slots);
    }
    if (entries != kTop * (kBelow + 1) * kFiles) state.SkipWithError("the walk missed pictures");
    state.counters["entries"] = entries;
}

void BM_FindTypeF(benchmark::State& state) {
    const std::string& root = Tree();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        const char* argv[] = {"find", root.c_str(), "-type", "f", nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("no find");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

BENCHMARK(BM_LibraryScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindTypeF)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
