#include "player/library_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "player/library_line.h"
#include "player/loader_log.h"
#include "player/quote.h"
#include "player/signals.h"

namespace tp::player {
namespace {

// As many pictures as a run's first pick tries before it gives up.
constexpr uint32_t kFirstPickTries = 9;

using Clock = std::chrono::steady_clock;

// Progress on one terminal line, at most ten times a second.
class Progress {
  public:
    explicit Progress(std::FILE* err) : err_(err), tty_(isatty(fileno(err)) != 0) {}
    ~Progress() { Clear(); }
    template <class... Args>
    void Say(const char* format, Args... args) {
        if (!tty_ || Clock::now() < next_) return;
        next_ = Clock::now() + std::chrono::milliseconds(100);
        std::fputs("\r\033[K", err_);
        std::fprintf(err_, format, args...);
        std::fflush(err_);
        shown_ = true;
    }
    void Clear() {
        if (shown_) std::fputs("\r\033[K", err_);
        shown_ = false;
    }

  private:
    std::FILE* err_;
    bool tty_;
    bool shown_ = false;
    Clock::time_point next_{};
};

}  // namespace

bool LibraryShowsAPicture(const std::string& folder) {
    LibraryWalk walk(folder.c_str());
    uint32_t tried = 0;
    for (;;) {
        const bool done = walk.done();
        const uint32_t found = walk.found();
        for (; tried < found && tried < kFirstPickTries; ++tried) {
            if (CheckPicture(walk.path(tried).c_str()).decodes) return true;
        }
        if (tried >= kFirstPickTries || (done && tried >= found)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

namespace {

// CheckPicture's words for a picture its loader refused without saying why.
constexpr const char* kDamaged = "damaged: it does not decode";

// The check's reason, or where it says no more than that the picture is
// damaged, what its loader said.
std::string ReasonOf(const PictureCheck& check, const std::string& said) {
    if (said.empty() || std::strcmp(check.reason, kDamaged) != 0) return check.reason;
    return "damaged: " + said;
}

// What the check's decoding threads share. Each of them holds it, so that
// one still inside a decode that nothing interrupts can be left to finish
// when the check stops: the last to let go frees it.
struct CheckJob {
    explicit CheckJob(const std::string& folder) : walk(folder.c_str()) {}
    LibraryWalk walk;
    std::vector<PictureCheck> checks;
    std::vector<std::string> said;  // what the loaders said of each
    std::unique_ptr<std::atomic<bool>[]> ready;
    std::atomic<uint32_t> next{0};
    std::atomic<bool> stop{false};
};

}  // namespace

namespace {

// The folder's own trouble, said on out; 0 when it is a folder.
int FolderRefusal(const std::string& folder, const std::string& shownFolder, std::FILE* out) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        std::fprintf(out, "%s: no such folder; the player would show its own pictures\n",
                     shownFolder.c_str());
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(out, "%s: a file, not a folder; give the folder that holds the pictures\n",
                     shownFolder.c_str());
        return 1;
    }
    return 0;
}

// The walk: each folder read once, no picture opened; false when a quit
// request stopped it.
bool WalkWithProgress(LibraryWalk& walk, Progress& progress) {
    while (!walk.done()) {
        if (QuitRequested()) walk.Stop();
        progress.Say("tidepool: looking for pictures: %u so far", walk.found());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    walk.Wait();
    return !QuitRequested();
}

// The pictures, decoded on a few threads that share the job.
std::vector<std::thread> StartCheckers(const std::shared_ptr<CheckJob>& job, uint32_t n,
                                       PictureChecker check) {
    job->checks.resize(n);
    job->said.resize(n);
    job->ready = std::make_unique<std::atomic<bool>[]>(n);
    const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([job, n, check] {
            for (uint32_t i; !job->stop.load() && (i = job->next.fetch_add(1)) < n;) {
                TakeLoaderMessage();  // nothing of an earlier picture
                job->checks[i] = check(job->walk.path(i).c_str());
                job->said[i] = TakeLoaderMessage();
                job->ready[i].store(true, std::memory_order_release);
            }
        });
    }
    return pool;
}

// One line per picture, in the walk's order, as each is ready; the number
// reported (short of all on a quit request), and how many show.
uint32_t ReportInOrder(CheckJob& job, uint32_t n, Progress& progress, std::FILE* out,
                       uint32_t* shown) {
    const LibraryWalk& walk = job.walk;
    uint32_t reported = 0;
    for (; reported < n; ++reported) {
        while (!job.ready[reported].load(std::memory_order_acquire) && !QuitRequested()) {
            progress.Say("tidepool: checking %u of %u", reported + 1, n);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (QuitRequested()) break;
        progress.Clear();
        const PictureCheck& c = job.checks[reported];
        const std::string name = QuoteName(walk.path(reported));
        const char* mark = walk.moduleShows(reported) ? "*" : " ";
        if (c.decodes) {
            ++*shown;
            std::fprintf(out, "%s %s: %s %ux%u%s\n", mark, name.c_str(), c.format, c.shownWidth,
                         c.shownHeight, c.turned ? " (turned upright by its orientation tag)" : "");
        } else {
            std::fprintf(out, "%s %s: skipped: %s\n", mark, name.c_str(),
                         ReasonOf(c, job.said[reported]).c_str());
        }
    }
    return reported;
}

}  // namespace

int RunLibraryCheck(const std::string& folder, std::FILE* out, std::FILE* err,
                    PictureChecker check) {
    const std::string shownFolder = QuoteName(folder);
    if (const int refused = FolderRefusal(folder, shownFolder, out)) return refused;
    InstallQuitSignals();
    Progress progress(err);

    const auto job = std::make_shared<CheckJob>(folder);
    LibraryWalk& walk = job->walk;
    const bool walked = WalkWithProgress(walk, progress);
    const uint32_t n = walk.size();
    const Session::LibraryStats stats = walk.stats();
    if (!walked) {
        progress.Clear();
        std::fprintf(out, "stopped while looking for pictures: %u found so far\n", n);
        return 130;
    }

    std::vector<std::thread> pool = StartCheckers(job, n, check);
    std::fprintf(out,
                 "%s: %u picture%s in %u folder%s, in the order the player keeps them "
                 "(* a host loading the module shows it too)\n",
                 shownFolder.c_str(), n, n == 1 ? "" : "s", stats.folders,
                 stats.folders == 1 ? "" : "s");
    uint32_t shown = 0;
    const uint32_t reported = ReportInOrder(*job, n, progress, out, &shown);
    job->stop.store(true);
    // A stop leaves the threads still decoding to end by themselves.
    for (std::thread& t : pool) reported < n ? t.detach() : t.join();
    progress.Clear();
    const std::string leftOut = DescribeLeftOut(stats);
    if (!leftOut.empty()) std::fprintf(out, "left out: %s\n", leftOut.c_str());
    if (reported < n) {
        std::fprintf(out, "stopped after %u of %u pictures: %u shown so far\n", reported, n, shown);
        return 130;
    }
    std::fprintf(out, "%u of %u shown%s\n", shown, n,
                 shown == 0 ? "; the player would show its own pictures" : "");
    return n > 0 && shown == n && leftOut.empty() ? 0 : 1;
}

}  // namespace tp::player
