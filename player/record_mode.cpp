#include "player/record_mode.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "player/fallback.h"
#include "player/module_host.h"
#include "player/png_writer.h"
#include "player/private_dir.h"
#include "player/quote.h"
#include "player/signals.h"
#include "player/stretch.h"
#include "tidepool/embed.h"
#include "tidepool/memory_device.h"

extern char** environ;

namespace tp::player {

uint32_t RecordTick(long k, double fps) {
    // Exact for whole frame rates: k * 1000 / fps is then either a whole
    // number, which the division gives exactly, or clear of one.
    const double ms = std::floor(static_cast<double>(k) * 1000.0 / fps);
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

namespace {

// The saver as record mode drives it: before the k-th render the virtual
// clock moves on to frame k, and the device forgets the last frame's draw.
class RecordClock final : public HostedSaver {
  public:
    RecordClock(std::unique_ptr<HostedSaver> saver, double fps, MemoryDevice* device,
                PlatformState* clock)
        : saver_(std::move(saver)), fps_(fps), device_(device), clock_(clock) {}
    int32_t Create(const HostProperties& properties) override { return saver_->Create(properties); }
    int32_t Begin() override { return saver_->Begin(); }
    void Render() override {
        clock_->tickMs = RecordTick(++frame_, fps_);
        device_->drawn = false;
        saver_->Render();
    }
    void End() override { saver_->End(); }
    std::string LibraryLine() const override { return saver_->LibraryLine(); }

  private:
    std::unique_ptr<HostedSaver> saver_;
    double fps_;
    MemoryDevice* device_;
    PlatformState* clock_;
    long frame_ = 0;
};

}  // namespace

bool RunRecording(const RecordSettings& settings, const FrameSink& sink, std::string* error) {
    // The one buffer that grows with the view; a limit on memory (ulimit -v)
    // meets it here first.
    std::vector<uint8_t> view;
    const size_t viewBytes =
        static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height) * 3u;
    try {
        view.resize(viewBytes);
    } catch (const std::bad_alloc&) {
        *error = "not enough memory for a " + std::to_string(settings.width) + "x" +
                 std::to_string(settings.height) + " view (" +
                 std::to_string((viewBytes + (1 << 20) - 1) >> 20) +
                 " MiB); record a smaller --size";
        return false;
    }

    PlatformState clock;
    clock.calendarSeconds = settings.seed;
    MemoryDevice device;
    // The virtual clock and generator; the real folders.
    const Platform virtualPlatform = VirtualPlatform(NativePlatform(), &clock);
    // The whole walk before the first frame, so that a recording depends
    // only on its arguments and the folder.
    std::unique_ptr<HostedSaver> core = InProcessSaver(
        settings.tunables, virtualPlatform,
        settings.flat ? Pictures::Flat : Pictures::LibraryWalkedFirst, settings.detail);
    if (const std::string refused = core->SetupError(); !refused.empty()) {
        *error = refused;
        return false;
    }
    if (!settings.pictureFolder.empty()) core->UsePictureFolder(settings.pictureFolder);
    RecordClock saver(std::move(core), settings.fps, &device, &clock);
    HostView host{.device = static_cast<Device*>(&device),
                  .width = settings.width,
                  .height = settings.height,
                  .moduleDir = settings.moduleDir,
                  .stats = settings.stats};
    Stretcher stretcher;
    long k = 0;
    return RunHost(
        &saver, &host,
        [&]() {
            if (++k > settings.frames) return false;
            MemoryTexture* shown = device.drawnTexture;
            RecordedFrame frame{k, view.data(), settings.width, settings.height, nullptr, 0, 0};
            if (device.drawn && shown != nullptr) {
                StretchToRgb(&stretcher, shown->bytes(), static_cast<int>(shown->width),
                             static_cast<int>(shown->height), device.drawnQuad, view.data(),
                             settings.width, settings.height);
                frame.target = shown->bytes();
                frame.targetWidth = static_cast<int>(shown->width);
                frame.targetHeight = static_cast<int>(shown->height);
            } else {
                std::fill(view.begin(), view.end(), uint8_t{0});
            }
            return sink(frame) && k < settings.frames;
        },
        error);
}

namespace {

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    const std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::string candidate;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string_view::npos) end = dirs.size();
        candidate.assign(end > start ? dirs.substr(start, end - start) : std::string_view("."));
        candidate.push_back('/');
        candidate.append(program);
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i])
            return false;
    }
    return true;
}

// ffmpeg reading raw RGB frames from a pipe, started with an argument vector.
class VideoPipe {
    static constexpr int kPollMs = 50;
    static constexpr long kWaitStepMs = 10;
    static constexpr long kGraceMs = 400;  // for ffmpeg to end the file itself
    static constexpr long kTermMs = 300;

  public:
    ~VideoPipe() { Finish(false, nullptr); }

    bool Start(const std::string& file, int width, int height, double fps, std::string* error) {
        if (!OnPath("ffmpeg")) {
            *error =
                "--video needs ffmpeg, which is not installed (Debian: apt-get install ffmpeg)";
            return false;
        }
        // The video is made under a name of our own and renamed into place
        // at the end, as the frames are: a link at the name is replaced,
        // never written through; a FIFO or a device there is refused.
        struct stat st {};
        if (lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            *error = QuoteName(file) + " is " +
                     (S_ISDIR(st.st_mode)    ? "a folder"
                      : S_ISFIFO(st.st_mode) ? "a FIFO"
                      : S_ISSOCK(st.st_mode) ? "a socket"
                                             : "a device") +
                     "; the video goes only to a file";
            return false;
        }
        if (!MakeTemporary(file, error)) return false;
        final_ = file;
        int fds[2];
        if (pipe(fds) != 0) {
            *error = std::string("pipe: ") + std::strerror(errno);
            Discard();
            return false;
        }
        char size[32], rate[32];
        std::snprintf(size, sizeof(size), "%dx%d", width, height);
        std::snprintf(rate, sizeof(rate), "%.6g", fps);
        // "file:" keeps a name that starts with '-' or looks like a URL a
        // plain file; -y lets ffmpeg write over the empty file made for it.
        std::string output("file:");
        output.append(temporary_);
        std::vector<std::string> args = {"ffmpeg",        "-hide_banner", "-loglevel",   "error",
                                         "-nostdin",      "-y",           "-f",          "rawvideo",
                                         "-pixel_format", "rgb24",        "-video_size", size,
                                         "-framerate",    rate,           "-i",          "pipe:0"};
        if (EndsWith(file, ".mp4") || EndsWith(file, ".mov") || EndsWith(file, ".mkv") ||
            EndsWith(file, ".m4v")) {
            // Players expect 4:2:0, which needs even sides.
            for (const char* a : {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-pix_fmt", "yuv420p"})
                args.push_back(a);
        }
        args.push_back(output);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const int rc = posix_spawnp(&pid_, "ffmpeg", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        if (rc != 0) {
            close(fds[1]);
            pid_ = -1;
            Discard();
            *error = std::string("cannot start ffmpeg: ") + std::strerror(rc);
            return false;
        }
        fd_ = fds[1];
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // False when ffmpeg stopped reading or a quit signal came. The pipe does
    // not block, so a signal is seen within one poll however stuck ffmpeg is.
    bool Write(const uint8_t* data, size_t size) {
        while (size > 0) {
            if (QuitRequested()) return false;
            pollfd ready{fd_, POLLOUT, 0};
            const int polled = poll(&ready, 1, kPollMs);
            if (polled < 0 && errno != EINTR) return false;
            if (polled <= 0) continue;
            const ssize_t n = write(fd_, data, size);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    // Closes the pipe and waits for ffmpeg; true when it succeeded. After a
    // quit signal ffmpeg gets a short grace period, then SIGTERM, then SIGKILL.
    // The video takes its name only when `place` (the run completed): a run
    // cut short leaves an earlier video of that name as it was.
    bool Finish(bool place, std::string* error) {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        if (pid_ <= 0) return true;
        int status = 0;
        long quitMs = -1;  // time since the quit was seen
        for (;;) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_ || (done < 0 && errno != EINTR)) break;
            if (quitMs < 0 && QuitRequested()) quitMs = 0;
            if (quitMs >= 0) {
                if (quitMs == kGraceMs) kill(pid_, SIGTERM);
                if (quitMs == kGraceMs + kTermMs) kill(pid_, SIGKILL);
                quitMs += kWaitStepMs;
            }
            const timespec step{0, kWaitStepMs * 1000000L};
            nanosleep(&step, nullptr);
        }
        pid_ = -1;
        bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!ok && error != nullptr) *error = "ffmpeg failed";
        // A whole video of the whole run goes into place; anything else,
        // a part that ffmpeg ended after a quit signal too, is removed.
        if (ok && place && rename(temporary_.c_str(), final_.c_str()) != 0) {
            ok = false;
            if (error != nullptr) *error = QuoteName(final_) + ": " + std::strerror(errno);
        }
        if (ok && place) temporary_.clear();
        Discard();
        return ok;
    }

  private:
    // An empty file beside the video's name, made by us alone (O_EXCL also
    // refuses a planted link), whose name ends as the video's does, since
    // ffmpeg picks the format by the name.
    bool MakeTemporary(const std::string& file, std::string* error) {
        const size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
        const size_t dot = base.rfind('.');
        const std::string ext = dot == std::string::npos ? "" : base.substr(dot);
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary_ = folder + "." + base + "." + std::to_string(getpid()) + "-" +
                         std::to_string(attempt) + ".tmp" + ext;
            const int fd = open(temporary_.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                close(fd);
                return true;
            }
            if (errno != EEXIST) break;
        }
        *error = QuoteName(file) + ": " + std::strerror(errno);
        temporary_.clear();
        return false;
    }
    void Discard() {
        if (!temporary_.empty()) unlink(temporary_.c_str());
        temporary_.clear();
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string final_, temporary_;
};

// The bar, the rate so far and the time the rest will take at that rate.
void ShowProgress(long done, long total, double elapsedSeconds) {
    constexpr int kBar = 40;
    const int filled =
        static_cast<int>(static_cast<double>(done) * kBar / static_cast<double>(total));
    char bar[kBar + 1];
    for (int i = 0; i < kBar; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBar] = '\0';
    const double rate = elapsedSeconds > 0.0 ? static_cast<double>(done) / elapsedSeconds : 0.0;
    char left[32] = "--:--";
    if (rate > 0.0) {
        const long seconds = std::lround(static_cast<double>(total - done) / rate);
        std::snprintf(left, sizeof(left), "%ld:%02ld", seconds / 60, seconds % 60);
    }
    // Padded, so that a shorter line leaves nothing of a longer one behind.
    std::fprintf(stderr, "\r[%s] %ld/%ld frames, %.1f fps, %s left   ", bar, done, total, rate,
                 left);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::string NumberedPath(const std::string& dir, const char* stem, long k) {
    char name[64];
    std::snprintf(name, sizeof(name), "/%s-%05ld.png", stem, k);
    return dir + name;
}

// A link to nothing where the output folder should be would otherwise be
// reported as "File exists"; says what it is instead.
bool IsDanglingLink(const std::string& dir, std::string* why) {
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || stat(path.c_str(), &st) == 0)
        return false;
    const int cause = errno;
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
    const std::string to = n > 0 ? std::string(target.data(), static_cast<size_t>(n)) : "?";
    *why = "it is a symbolic link to " + QuoteName(to) +
           (cause == ENOENT ? std::string(", which does not exist")
                            : std::string(": ") + std::strerror(cause));
    return true;
}

}  // namespace

namespace {

// What a recording writes to, opened before its first frame.
struct RecordOutput {
    std::string pictures;  // the chosen folder, given to the core as it stands
    // The run's frames, inside the output folder, until the run completes:
    // a run cut short leaves the folder as the one before left it, never a
    // mix of the two.
    std::string staging;
    VideoPipe video;
    bool progress = false;
    std::chrono::steady_clock::time_point startedAt;
    std::vector<uint8_t> rgba;  // a target in PNG order, kept from frame to frame
};

// The output folder, the pictures and ffmpeg; false having said why.
bool OpenRecording(const Options& options, RecordOutput* out) {
    std::string error;
    if (IsDanglingLink(options.recordDir, &error)) {
        std::fprintf(stderr, "tidepool: cannot make %s: %s\n", QuoteName(options.recordDir).c_str(),
                     error.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.recordDir, ec);
    if (ec || !std::filesystem::is_directory(options.recordDir)) {
        std::fprintf(stderr, "tidepool: cannot make %s: %s\n", QuoteName(options.recordDir).c_str(),
                     ec ? ec.message().c_str() : "not a folder");
        return false;
    }
    std::string pattern = options.recordDir + "/.tidepool-recording-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "tidepool: cannot write in %s: %s\n",
                     QuoteName(options.recordDir).c_str(), std::strerror(errno));
        return false;
    }
    out->staging = pattern;
    if (!ChoosePictures(options.images, &out->pictures, &error)) {
        std::fprintf(stderr, "tidepool: %s\n", error.c_str());
        return false;
    }
    WarnWhenNothingDecodes(out->pictures, stderr, options.flat);
    if (!options.video.empty() &&
        !out->video.Start(options.video, options.width, options.height, options.fps, &error)) {
        std::fprintf(stderr, "tidepool: %s\n", error.c_str());
        return false;
    }
    out->progress = isatty(STDERR_FILENO) == 1;
    out->startedAt = std::chrono::steady_clock::now();
    return true;
}

// One frame into the files, the video and the progress bar; false with
// *failure to stop.
bool WriteFrame(const Options& options, const RecordedFrame& frame, RecordOutput* out,
                std::string* failure) {
    if (!WritePng(NumberedPath(out->staging, "frame", frame.index), frame.view, frame.width,
                  frame.height, 3, failure)) {
        return false;
    }
    if (options.dumpTargets && frame.target != nullptr) {
        // The module's B, G, R, A put in PNG order.
        const size_t n =
            static_cast<size_t>(frame.targetWidth) * static_cast<size_t>(frame.targetHeight);
        std::vector<uint8_t>& rgba = out->rgba;
        rgba.resize(n * 4u);
        for (size_t i = 0; i < n; ++i) {
            rgba[i * 4 + 0] = frame.target[i * 4 + 2];
            rgba[i * 4 + 1] = frame.target[i * 4 + 1];
            rgba[i * 4 + 2] = frame.target[i * 4 + 0];
            rgba[i * 4 + 3] = frame.target[i * 4 + 3];
        }
        if (!WritePng(NumberedPath(out->staging, "target", frame.index), rgba.data(),
                      frame.targetWidth, frame.targetHeight, 4, failure)) {
            return false;
        }
    }
    if (!options.video.empty() &&
        !out->video.Write(frame.view, static_cast<size_t>(frame.width) *
                                          static_cast<size_t>(frame.height) * 3u)) {
        *failure = QuitRequested() ? "stopped by a signal" : "ffmpeg stopped reading the frames";
        return false;
    }
    if (out->progress) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - out->startedAt)
                .count();
        ShowProgress(frame.index, options.frames, elapsed);
    }
    return true;
}

// Whether name is one of a recording's numbered files, "frame-00001.png".
bool IsNumberedFile(const std::string& name) {
    for (const char* stem : {"frame-", "target-"}) {
        const size_t n = std::strlen(stem);
        if (name.compare(0, n, stem) != 0 || name.size() < n + 5 + 4) continue;
        if (name.compare(name.size() - 4, 4, ".png") != 0) continue;
        const std::string digits = name.substr(n, name.size() - n - 4);
        if (digits.find_first_not_of("0123456789") == std::string::npos) return true;
    }
    return false;
}

// The completed run's frames into the output folder, each in one rename
// (a link planted at a frame's name is replaced), and the numbered files
// of an earlier, longer run taken away; false having said why.
bool PlaceFrames(const std::string& staging, const std::string& folder, std::string* failure) {
    std::error_code ec;
    std::vector<std::string> ours;
    for (const auto& entry : std::filesystem::directory_iterator(staging, ec))
        ours.push_back(entry.path().filename().string());
    for (const std::string& name : ours) {
        if (rename((staging + "/" + name).c_str(), (folder + "/" + name).c_str()) != 0) {
            *failure = QuoteName(folder + "/" + name) + ": " + std::strerror(errno);
            return false;
        }
    }
    std::sort(ours.begin(), ours.end());
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsNumberedFile(name) && !std::binary_search(ours.begin(), ours.end(), name))
            unlink(entry.path().c_str());
    }
    return true;
}

void RemoveStaging(const std::string& staging) {
    if (staging.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(staging, ec);
}

}  // namespace

int RecordMain(const Options& given) {
    // True frames are recorded at their own size unless a view size is given.
    Options options = given;
    if (!options.sizeGiven && options.frameWidth > 0) {
        options.width = options.frameWidth;
        options.height = options.frameHeight;
    }
    RecordOutput out;
    if (!OpenRecording(options, &out)) {
        RemoveStaging(out.staging);
        return 1;
    }

    RecordSettings settings;
    settings.frames = options.frames;
    settings.fps = options.fps;
    settings.seed = options.hasSeed ? options.seed : static_cast<int64_t>(std::time(nullptr));
    settings.width = options.width;
    settings.height = options.height;
    settings.detail = {.frameWidth = options.frameWidth,
                       .frameHeight = options.frameHeight,
                       .slotSize = options.slotSize,
                       .threads = options.frameThreads,
                       .upright = options.upright,
                       .crop = FitsByCrop(options),
                       .follow = DetailOf(options)};
    settings.moduleDir = BundledModuleDir();
    settings.pictureFolder = out.pictures;
    settings.tunables = options.tunables;
    settings.flat = options.flat;
    FrameStats stats;
    if (options.stats) settings.stats = &stats;

    std::string error, failure;
    bool started = false;
    try {
        started = RunRecording(
            settings,
            [&](const RecordedFrame& frame) {
                // A quit signal ends the run before the next frame's writes.
                if (QuitRequested()) {
                    failure = "stopped by a signal";
                    return false;
                }
                return WriteFrame(options, frame, &out, &failure);
            },
            &error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";  // past the view: the encoder's or a library's buffers
    }
    if (!started) failure = error;
    if (failure.empty() && QuitRequested()) failure = "stopped by a signal";
    // Complete now: a signal while ffmpeg ends the file stops nothing more,
    // unless ffmpeg has to be ended for it.
    std::string videoError;
    const bool videoOk = out.video.Finish(failure.empty(), &videoError);
    if (failure.empty() && !videoOk) failure = QuitRequested() ? "stopped by a signal" : videoError;
    if (failure.empty()) PlaceFrames(out.staging, options.recordDir, &failure);
    RemoveStaging(out.staging);
    if (options.stats) {
        if (out.progress) std::fputc('\n', stderr);
        stats.Print(stderr);
    }
    if (!failure.empty()) {
        if (out.progress && !options.stats) std::fputc('\n', stderr);
        std::fprintf(stderr, "tidepool: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tp::player
