// Decoding ahead changes nothing that is shown: runs with the worker on and
// off give the same slots at the same frames, whatever happens to the files
// between a prediction and its pick. And the worker is stopped for real.
#include "textures/decode_ahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/state.h"
#include "tests/shell/fresh_state.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/strict_device.h"
#include "tests/textures/fixtures.h"
#include "textures/image_decoder.h"
#include "tidepool/decode_ahead_setting.h"

namespace tp::test {
namespace {

namespace fs = std::filesystem;

// File times are coarse: a picture changed this recently is never taken
// from a prefetch, so fixtures age past that before a run.
void LetFilesAge() {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void WaitUntilSettled() {
    for (int i = 0; i < 5000 && !DecodeAheadSettled(gSaver.textures.decodeAhead); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<uint8_t> SolidBmp(uint8_t red, uint8_t blue) {
    return EncodeBmp(Solid(16, 16, {red, 40, blue, 255}), BmpKind::Rgb24);
}

// Writes over the file in place (same inode), or makes it.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The path the next pick will take, read from the generator's next value.
std::string PredictedPath() {
    const TextureSlots& slots = gSaver.textures.slots;
    if (slots.count <= 0) return {};
    int k = LcgPeek(&ScriptedPlatform::current->lcg) % slots.count;
    const ImagePathNode* node = slots.head;
    while (k-- > 0) node = node->next;
    return node->path;
}

// Something done to the folder or the run before frame `frame`.
struct Event {
    int frame;
    std::function<void(const fs::path& images)> act;
};

// What a run showed: a hash of slots 0 to 2 at every frame that changed
// them, and the generator's draws.
struct Shown {
    std::vector<std::string> frames;
    DecodeAheadCounts counts;
    bool operator==(const Shown& other) const { return frames == other.frames; }
};

class DecodeAheadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        images = folder.path() / "resources/textures";
        fs::create_directories(images);
        FreshSaverState();
    }
    void TearDown() override {
        SaverStop(gSaver);
        FreshSaverState();
        SetDecodeAheadEnabled(true);
    }

    // 0.25 s frames: a cross-fade about every 100 frames. Restarts go
    // through Stop and a new start at a later tick.
    Shown Record(bool decodeAhead, int frames, const std::vector<Event>& events,
                 const std::function<void(const fs::path&)>& setUp) {
        FreshSaverState();
        for (const auto& entry : fs::directory_iterator(images)) fs::remove_all(entry.path());
        setUp(images);
        LetFilesAge();
        SetDecodeAheadEnabled(decodeAhead);
        ScriptedCore platform;
        platform.tick = 5000;
        platform.seconds = 1700000000;
        StrictDevice device;
        EXPECT_TRUE(StartIn(folder, &device));
        EXPECT_EQ(DecodeAheadRunning(gSaver.textures.decodeAhead), decodeAhead);

        Shown run;
        const DecodeAheadCounts before = GetDecodeAheadCounts(gSaver.textures.decodeAhead);
        const TextureSlots& slots = gSaver.textures.slots;
        uint32_t changes = slots.changeCount;
        for (int frame = 1; frame <= frames; ++frame) {
            for (const Event& event : events) {
                if (event.frame != frame) continue;
                WaitUntilSettled();  // so a stale prefetch is waiting for the pick
                event.act(images);
            }
            platform.tick += 250;
            SaverRender(gSaver);
            if (slots.changeCount == changes) continue;
            changes = slots.changeCount;
            size_t hash[3] = {};
            for (int s = 0; s < 3; ++s) {
                const auto* bytes = reinterpret_cast<const char*>(slots.pixels[s]);
                if (bytes != nullptr) hash[s] = std::hash<std::string_view>{}({bytes, kSlotBytes});
            }
            char entry[128];
            std::snprintf(entry, sizeof(entry), "%d:%d:%zx:%zx:%zx", frame, platform.draws, hash[0],
                          hash[1], hash[2]);
            run.frames.push_back(entry);
        }
        const DecodeAheadCounts after = GetDecodeAheadCounts(gSaver.textures.decodeAhead);
        run.counts = {after.requests - before.requests, after.used - before.used,
                      after.dropped - before.dropped};
        SaverStop(gSaver);
        device.ReleaseEverything();
        return run;
    }

    ScratchFolder folder;
    fs::path images;
};

void FivePictures(const fs::path& images) {
    const char* names[] = {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"};
    for (int i = 0; i < 5; ++i) WriteBytes(images / names[i], SolidBmp(uint8_t(40 * i), 200));
}

TEST_F(DecodeAheadTest, OnAndOffShowTheSameWhateverHappensBeforeAPick) {
    const auto restart = [](const fs::path&) {
        SaverStop(gSaver);
        ScriptedPlatform::current->tick += 777;  // new seed draws: the prediction is stale
        ASSERT_EQ(SaverBegin(gSaver), 1);
    };
    // Each of these hits the entry the next pick takes, after its prefetch.
    const auto replaced = [](const fs::path&) {
        const std::string path = PredictedPath();
        WriteBytes(path + ".new", SolidBmp(255, 0));
        fs::rename(path + ".new", path);
    };
    const auto rewritten = [](const fs::path&) {  // same inode and size, new bytes
        WriteBytes(PredictedPath(), SolidBmp(0, 255));
    };
    const auto folderNow = [](const fs::path&) {
        const std::string path = PredictedPath();
        fs::remove(path);
        fs::create_directory(path);
    };
    const auto fifoNow = [](const fs::path&) {
        const std::string path = PredictedPath();
        fs::remove(path);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    };
    // Picks come at frames 1 and then about every 100 from 132 on.
    const std::vector<Event> events = {
        {40, restart}, {140, replaced}, {240, rewritten}, {340, folderNow}, {440, fifoNow}};
    const Shown off = Record(false, 560, events, FivePictures);
    const Shown on = Record(true, 560, events, FivePictures);
    EXPECT_EQ(on.frames, off.frames);
    EXPECT_GE(off.frames.size(), 80u);  // four fades and more
    // The worker served the picks of unchanged files and refused the four others.
    EXPECT_EQ(on.counts.used, 2u);
    EXPECT_EQ(on.counts.dropped, 4u);
}

TEST_F(DecodeAheadTest, APictureReplacedAfterItsPrefetchShowsItsNewContent) {
    WriteBytes(images / "only.bmp", SolidBmp(10, 200));
    LetFilesAge();
    ScriptedCore platform;
    StrictDevice device;
    ASSERT_TRUE(StartIn(folder, &device));
    const TextureSlots& slots = gSaver.textures.slots;
    const DecodeAheadCounts before = GetDecodeAheadCounts(gSaver.textures.decodeAhead);
    SaverRender(gSaver);
    ASSERT_NE(slots.pixels[0], nullptr);
    EXPECT_EQ(SlotPixel(slots.pixels[0], 5, 5).r, 10);
    WaitUntilSettled();
    WriteBytes(images / "only.bmp", SolidBmp(250, 20));
    while (slots.pixels[1] == nullptr && platform.tick < 60000) {  // on to the fade's pick
        platform.tick += 250;
        SaverRender(gSaver);
    }
    ASSERT_NE(slots.pixels[1], nullptr);
    EXPECT_EQ(SlotPixel(slots.pixels[1], 5, 5).r, 250);
    const DecodeAheadCounts after = GetDecodeAheadCounts(gSaver.textures.decodeAhead);
    EXPECT_EQ(after.used - before.used, 1u);        // the first picture came from the prefetch
    EXPECT_EQ(after.dropped - before.dropped, 1u);  // the replaced one did not
    SaverStop(gSaver);
    device.ReleaseEverything();
}

// The loader's question to the prefetcher: the picture handed over, asked
// for by the same path and decoded the same way, is the worker's texture,
// given once; anything else is a miss, and either way the prefetch is gone.
// A hit hands the worker the next path; a miss leaves that to the loader,
// after its own decode.
TEST_F(DecodeAheadTest, ThePrefetcherGivesOnePathItsTextureOnce) {
    if (!DecodeAheadEnabled()) GTEST_SKIP() << "decoding ahead is off";
    WriteBytes(images / "a.bmp", SolidBmp(10, 200));
    WriteBytes(images / "b.bmp", SolidBmp(250, 20));
    const std::string a = (images / "a.bmp").string(), b = (images / "b.bmp").string();
    LetFilesAge();
    ScriptedPlatform platform;
    DecodeAhead ahead;
    StartDecodeAhead(ahead, platform.platform, kSlotSize);
    ASSERT_TRUE(DecodeAheadRunning(ahead));
    // The red byte of a texture's first pixel (bytes blue, green, red, alpha).
    const auto red = [](Texture* picture) {
        std::vector<uint8_t> bytes(kSlotBytes);
        EXPECT_TRUE(CopyDecodedImage(picture, bytes.data()));
        picture->Release();
        return int{bytes[2]};
    };
    const struct {
        const char* label;
        const std::string& path;
        bool libraryFormats;
        float crop;
        bool hit;
    } rows[] = {
        {"the path handed over", a, false, 0.0f, true},
        {"another path", b, false, 0.0f, false},
        {"the path with the library's formats", a, true, 0.0f, false},
        {"the path cut to another shape", a, false, 1.5f, false},
    };
    for (const auto& row : rows) {
        PrefetchPicture(ahead, a.c_str(), false, 0.0f);
        Texture* picture = nullptr;
        EXPECT_EQ(TakePrefetched(ahead, row.path.c_str(), row.libraryFormats, row.crop, nullptr,
                                 &picture),
                  row.hit ? Prefetched::Hit : Prefetched::Miss)
            << row.label;
        ASSERT_EQ(picture != nullptr, row.hit) << row.label;
        if (picture != nullptr) {
            EXPECT_EQ(red(picture), 10) << row.label;
        }
        EXPECT_EQ(TakePrefetched(ahead, a.c_str(), false, 0.0f, nullptr, &picture),
                  Prefetched::Miss)
            << row.label;
        EXPECT_EQ(picture, nullptr) << row.label;
    }
    PrefetchPicture(ahead, a.c_str(), false, 0.0f);
    Texture* picture = nullptr;
    const uint32_t requests = GetDecodeAheadCounts(ahead).requests;
    EXPECT_EQ(TakePrefetched(ahead, b.c_str(), false, 0.0f, a.c_str(), &picture), Prefetched::Miss);
    EXPECT_EQ(GetDecodeAheadCounts(ahead).requests, requests);  // nothing handed over
    PrefetchPicture(ahead, a.c_str(), false, 0.0f);
    ASSERT_EQ(TakePrefetched(ahead, a.c_str(), false, 0.0f, b.c_str(), &picture), Prefetched::Hit);
    EXPECT_EQ(red(picture), 10);
    ASSERT_EQ(TakePrefetched(ahead, b.c_str(), false, 0.0f, nullptr, &picture), Prefetched::Hit);
    EXPECT_EQ(red(picture), 250);
    EndDecodeAhead(ahead);
}

TEST_F(DecodeAheadTest, EmptyCatalogueAsksNothingAndShowsTheSame) {
    const auto none = [](const fs::path&) {};
    const Shown off = Record(false, 250, {}, none);
    const Shown on = Record(true, 250, {}, none);
    EXPECT_EQ(on.frames, off.frames);
    EXPECT_EQ(on.counts.requests, 0u);
}

// The process's threads. A joined thread may stay listed for a moment
// after the join returns, until the kernel has reaped it, so a count that
// should fall is given a little time.
// The decode-ahead workers alive, known by their name: a sanitizer's or a
// library's threads of their own do not count.
std::vector<fs::path> WorkerTasks() {
    std::vector<fs::path> tasks;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "tidepool-decode") tasks.push_back(entry.path());
    }
    return tasks;
}

// The number of workers, waiting up to a second for it to be `expected`
// (a stopped worker may finish a stretch in the background).
size_t WorkerCount(size_t expected) {
    size_t n = 0;
    for (int tries = 0; tries < 1000; ++tries) {
        n = WorkerTasks().size();
        if (n == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return n;
}

// The blocked-signal mask of every worker.
std::vector<unsigned long long> WorkersBlockedSignals() {
    std::vector<unsigned long long> masks;
    for (const fs::path& task : WorkerTasks()) {
        std::ifstream status(task / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) == 0) masks.push_back(std::stoull(line.substr(7), 0, 16));
        }
    }
    return masks;
}

TEST_F(DecodeAheadTest, StopInTheMiddleOfADecodeEndsTheWorker) {
    // A 24-megapixel photo: long enough to decode that Stop lands inside it.
    ASSERT_FALSE(folder
                     .Write("resources/textures/photo.jpg",
                            EncodeJpeg(Quadrants(6000, 4000), JpegKind::Progressive, 90))
                     .empty());
    LetFilesAge();
    ASSERT_EQ(WorkerCount(0), 0u);
    ScriptedCore platform;
    StrictDevice device;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(StartIn(folder, &device));
        ASSERT_TRUE(DecodeAheadRunning(gSaver.textures.decodeAhead));
        EXPECT_EQ(WorkerCount(1), 1u);
        // Every signal the host may get stays with the host's threads.
        const std::vector<unsigned long long> masks = WorkersBlockedSignals();
        EXPECT_EQ(masks.size(), 1u);
        for (const unsigned long long mask : masks) {
            for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGCHLD, SIGUSR1, SIGPIPE})
                EXPECT_TRUE(mask & (1ull << (signal - 1))) << "signal " << signal;
        }
        for (int i = 0; i < 2000 && !DecodeAheadBusy(gSaver.textures.decodeAhead); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        EXPECT_TRUE(DecodeAheadBusy(gSaver.textures.decodeAhead));
        SaverStop(gSaver);
        EXPECT_FALSE(DecodeAheadRunning(gSaver.textures.decodeAhead));
        EXPECT_EQ(WorkerCount(0), 0u);
    }
    // Unload in the middle of a decode, too.
    ASSERT_TRUE(StartIn(folder, &device));
    FreshSaverState();
    EXPECT_EQ(WorkerCount(0), 0u);
    device.ReleaseEverything();
}

// A decode that nothing interrupts, as an 8K HEIC's is: once armed, the
// worker sits in the hook until the test lets it go. Should the code under
// test wait for it, a watchdog lets it go after a generous while and says
// so, and the test fails instead of hanging.
class HeldDecodes {
  public:
    HeldDecodes() {
        current = this;
        SetDecodeAheadHook(Hook);
        watchdog_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; })) {
                watchdogFired = true;
                released_ = true;
                changed_.notify_all();
            }
        });
    }
    ~HeldDecodes() {
        Release();
        watchdog_.join();
        // The workers let go end by themselves; none may outlive the test.
        for (int i = 0; i < 20000 && DecodeAheadThreadAlive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(DecodeAheadThreadAlive());
        SetDecodeAheadHook(nullptr);
        current = nullptr;
    }
    void Arm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
    }
    // True once `count` decodes have come into the hook since it was armed.
    bool WaitHeld(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            return held_ >= count || released_;
        }) && held_ >= count;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool watchdogFired = false;  // read once the watched call has returned

  private:
    static void Hook(const char*) {
        HeldDecodes& h = *current;
        std::unique_lock<std::mutex> lock(h.mutex_);
        if (!h.armed_) return;
        ++h.held_;
        h.changed_.notify_all();
        h.changed_.wait(lock, [&] { return h.released_; });
    }
    static inline HeldDecodes* current = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false, released_ = false;
    int held_ = 0;
    std::thread watchdog_;
};

// Stop, a new start and unload while a worker is held inside a decode: none
// of them waits for it, and it ends by itself once the decode is over.
TEST_F(DecodeAheadTest, NothingWaitsForADecodeThatCannotBeInterrupted) {
    FivePictures(images);
    LetFilesAge();
    ScriptedCore platform;
    StrictDevice device;
    {
        HeldDecodes held;
        held.Arm();
        ASSERT_TRUE(StartIn(folder, &device));
        ASSERT_TRUE(held.WaitHeld(1));
        SaverStop(gSaver);
        EXPECT_FALSE(DecodeAheadRunning(gSaver.textures.decodeAhead));
        EXPECT_TRUE(DecodeAheadThreadAlive());  // still inside its decode, on its own
        // The next run has a worker of its own, held in turn.
        ASSERT_TRUE(StartIn(folder, &device));
        EXPECT_TRUE(DecodeAheadRunning(gSaver.textures.decodeAhead));
        ASSERT_TRUE(held.WaitHeld(2));
        FreshSaverState();  // unload, with two workers inside decodes
        EXPECT_FALSE(held.watchdogFired) << "Stop or unload waited for the decode";
        EXPECT_EQ(WorkerCount(2), 2u);
    }
    EXPECT_EQ(WorkerCount(0), 0u);
    device.ReleaseEverything();
}

// On a screen, a pick whose picture is still being decoded ahead keeps the
// picture on show, frame after frame, and the fade comes once the decode
// is done, with the picture from the prefetch.
TEST_F(DecodeAheadTest, AScreensPickNeverWaitsForTheWorker) {
    FivePictures(images);
    LetFilesAge();
    ScriptedCore platform;
    platform.tick = 5000;
    StrictDevice device;
    HeldDecodes held;
    ASSERT_TRUE(StartIn(folder, &device));
    SaverLetPicksWait(gSaver, false);
    WaitUntilSettled();
    const TextureSlots& slots = gSaver.textures.slots;
    held.Arm();  // from the prediction after the first pick on
    platform.tick += 250;
    SaverRender(gSaver);
    ASSERT_NE(slots.pixels[0], nullptr);
    ASSERT_TRUE(held.WaitHeld(1));
    const std::string first(reinterpret_cast<const char*>(slots.pixels[0]), kSlotBytes);
    const DecodeAheadCounts before = GetDecodeAheadCounts(gSaver.textures.decodeAhead);
    // 40 s of frames, twice the hold: the picture stays, unfaded.
    for (int frame = 0; frame < 160; ++frame) {
        platform.tick += 250;
        SaverRender(gSaver);
    }
    EXPECT_FALSE(held.watchdogFired) << "a frame waited for the worker";
    EXPECT_FALSE(gSaver.textures.cycle.fadeSwapped);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(slots.pixels[0]), kSlotBytes), first);
    held.Release();
    for (int frame = 0; frame < 20000 && !gSaver.textures.cycle.fadeSwapped; ++frame) {
        if (DecodeAheadPickPending(gSaver.textures.decodeAhead))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        platform.tick += 250;
        SaverRender(gSaver);
    }
    EXPECT_TRUE(gSaver.textures.cycle.fadeSwapped);
    const DecodeAheadCounts after = GetDecodeAheadCounts(gSaver.textures.decodeAhead);
    EXPECT_EQ(after.used - before.used, 1u);
    EXPECT_EQ(after.dropped - before.dropped, 0u);
    SaverStop(gSaver);
    device.ReleaseEverything();
}

// A host that forks while the worker decodes: the child has no worker, so
// its picks decode on its own thread (its first frame shows the picture)
// until its next start brings one; the parent goes on as before.
TEST_F(DecodeAheadTest, AForkedHostRendersWithoutTheWorker) {
    ASSERT_FALSE(folder
                     .Write("resources/textures/photo.jpg",
                            EncodeJpeg(Quadrants(6000, 4000), JpegKind::Progressive, 90))
                     .empty());
    LetFilesAge();
    ScriptedCore platform;
    StrictDevice device;
    ASSERT_TRUE(StartIn(folder, &device));
    for (int i = 0; i < 2000 && !DecodeAheadBusy(gSaver.textures.decodeAhead); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_TRUE(DecodeAheadBusy(gSaver.textures.decodeAhead));
    const pid_t child = fork();
    if (child == 0) {
        // Exit codes say what went wrong; the parent's deadline catches a hang.
        if (DecodeAheadRunning(gSaver.textures.decodeAhead)) _exit(2);
        SaverRender(gSaver);  // the first pick
        const uint8_t* shown = gSaver.textures.slots.pixels[0];
        if (shown == nullptr || SlotPixel(shown, 64, 64).r < 200) _exit(3);
        SaverStop(gSaver);
#if !defined(__SANITIZE_THREAD__)  // which cannot start threads in a forked child
        if (SaverBegin(gSaver) != 1 || !DecodeAheadRunning(gSaver.textures.decodeAhead)) _exit(4);
        SaverStop(gSaver);
#endif
        _exit(0);
    }
    ASSERT_GT(child, 0);
    SaverRender(gSaver);
    EXPECT_GT(SlotPixel(gSaver.textures.slots.pixels[0], 64, 64).r, 200);
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < 20000 && (done = waitpid(child, &status, WNOHANG)) == 0;
         waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the child's first frame hung";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    SaverStop(gSaver);
    device.ReleaseEverything();
}

TEST_F(DecodeAheadTest, NoWorkerWhenOffOrWhenTheGeneratorCannotBeRead) {
    FivePictures(images);
    StrictDevice device;
    {
        SetDecodeAheadEnabled(false);
        ScriptedCore platform;
        ASSERT_TRUE(StartIn(folder, &device));
        EXPECT_FALSE(DecodeAheadRunning(gSaver.textures.decodeAhead));
        SaverStop(gSaver);
    }
    SetDecodeAheadEnabled(true);
    ScriptedCore platform;
    gSaver.platform.peekRandom = nullptr;
    ASSERT_TRUE(StartIn(folder, &device));
    EXPECT_FALSE(DecodeAheadRunning(gSaver.textures.decodeAhead));
    SaverStop(gSaver);
    // A failed start leaves none either.
    FreshSaverState();
    EXPECT_EQ(SaverBegin(gSaver), 0);
    EXPECT_FALSE(DecodeAheadRunning(gSaver.textures.decodeAhead));
    device.ReleaseEverything();
}

TEST(DecodeAheadSetting, TheWordsThatTurnItOffAndOn) {
    struct Case {
        const char* value;
        DecodeAheadSetting read;
    };
    const Case cases[] = {
        {nullptr, DecodeAheadSetting::On},   {"", DecodeAheadSetting::On},
        {"0", DecodeAheadSetting::Off},      {"off", DecodeAheadSetting::Off},
        {"OFF", DecodeAheadSetting::Off},    {"False", DecodeAheadSetting::Off},
        {"no", DecodeAheadSetting::Off},     {"nO", DecodeAheadSetting::Off},
        {"1", DecodeAheadSetting::On},       {"on", DecodeAheadSetting::On},
        {"TRUE", DecodeAheadSetting::On},    {"Yes", DecodeAheadSetting::On},
        {"00", DecodeAheadSetting::Unknown}, {" 0", DecodeAheadSetting::Unknown},
        {"0 ", DecodeAheadSetting::Unknown}, {"nope", DecodeAheadSetting::Unknown},
        {"of", DecodeAheadSetting::Unknown}, {"maybe", DecodeAheadSetting::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadDecodeAheadSetting(c.value), c.read) << (c.value ? c.value : "unset");
    }
}

TEST(DecodeControl, ACancelledDecodeGivesNothingButNamesTheFileRead) {
    ScratchFolder folder;
    const std::string path = folder.Write("a.bmp", SolidBmp(1, 2));
    std::atomic<bool> cancel{true};
    FileIdentity identity;
    EXPECT_EQ(DecodeImageFile(path.c_str(), 256, 256, DecodeLimits{}, {&cancel, &identity}),
              nullptr);
    EXPECT_TRUE(identity.valid);
    FileIdentity missing;
    EXPECT_EQ(DecodeImageFile((path + "x").c_str(), 256, 256, DecodeLimits{}, {&cancel, &missing}),
              nullptr);
    EXPECT_FALSE(missing.valid);
}

TEST(FileIdentity, OnlyTheSameUnchangedFileCounts) {
    struct Case {
        const char* label;
        std::function<void(const std::string& path)> change;
        bool same;
    };
    const Case cases[] = {
        {"untouched", [](const std::string&) {}, true},
        {"rewritten in place, same size",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::in).write("BM", 2);
         },
         false},
        {"times set back",
         [](const std::string& path) {
             const timeval times[2] = {{1000, 0}, {1000, 0}};
             utimes(path.c_str(), times);
         },
         false},
        {"replaced by rename",
         [](const std::string& path) {
             std::ofstream(path + ".tmp", std::ios::binary) << std::string(70, 'x');
             fs::rename(path + ".tmp", path);
         },
         false},
        {"removed", [](const std::string& path) { fs::remove(path); }, false},
        {"a folder now",
         [](const std::string& path) {
             fs::remove(path);
             fs::create_directory(path);
         },
         false},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const std::string path = folder.Write("p.bmp", std::string(70, 'x'));
        LetFilesAge();
        std::atomic<bool> cancel{true};
        FileIdentity identity;
        DecodeImageFile(path.c_str(), 256, 256, DecodeLimits{}, {&cancel, &identity});
        c.change(path);
        EXPECT_EQ(StillSameFile(path.c_str(), identity), c.same) << c.label;
    }
    // Read right after it was written: its times cannot tell it from a
    // change made just after the read, so it never counts as unchanged.
    ScratchFolder folder;
    const std::string path = folder.Write("fresh.bmp", std::string(70, 'x'));
    std::atomic<bool> cancel{true};
    FileIdentity identity;
    DecodeImageFile(path.c_str(), 256, 256, DecodeLimits{}, {&cancel, &identity});
    EXPECT_FALSE(StillSameFile(path.c_str(), identity));
}

}  // namespace
}  // namespace tp::test
