// The in-process API: a thin layer over the lifecycle the exports use.
#include "tidepool/embed.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/platform.h"
#if !defined(TIDEPOOL_D3DX_DECODER)
#include "textures/image_decoder.h"
#endif
#include "shell/render_targets.h"
#include "shell/state.h"
#include "textures/image_header.h"
#include "textures/library.h"

namespace tp {

// Compares the caller's version and struct sizes with those compiled in here. A caller built
// against another layout of one of these types would otherwise read or write its fields at wrong
// offsets, so one differing size is enough to fail.
bool CheckEmbedVersion(int version, size_t sessionSize, size_t tunablesSize,
                       size_t hostPropertiesSize, size_t platformSize, size_t imageProbeSize,
                       size_t pictureCheckSize) {
    return version == TIDEPOOL_EMBED_VERSION && sessionSize == sizeof(Session) &&
           tunablesSize == sizeof(Tunables) && hostPropertiesSize == sizeof(HostProperties) &&
           platformSize == sizeof(Platform) && imageProbeSize == sizeof(ImageProbe) &&
           pictureCheckSize == sizeof(PictureCheck);
}

namespace {

// One live session at a time: the one that holds this.
std::atomic<bool> gSessionLive{false};
// The live session's core for LiveSessionState. It is set only after SaverLoad has filled the core
// and cleared before SaverUnload takes it apart, so the pointer is not published for a half-built
// core.
std::atomic<SaverState*> gLiveCore{nullptr};

// The failure values of a session that is refused.
constexpr int32_t kCreateRefused = 1;

}  // namespace

Session::Session() : Session(Tunables{}) {}

Session::Session(const Tunables& tunables) : Session(tunables, NativePlatform()) {}

// A refused or failed construction leaves core_ null. The object is still usable: its methods then
// return their failure values, and its destructor leaves the live session's flag alone.
Session::Session(const Tunables& tunables, const Platform& platform) {
    // The exchange tests and claims the flag in one step, so two threads constructing sessions at
    // once cannot both pass.
    if (gSessionLive.exchange(true)) {
        std::fprintf(stderr, "tidepool: a second session while one is live is refused\n");
        return;
    }
    core_ = new (std::nothrow) SaverState;
    if (core_ == nullptr) {
        std::fprintf(stderr, "tidepool: not enough memory for a session\n");
        // The flag was claimed above, and the destructor skips a session without a core, so it has
        // to be given back here or no later session could start.
        gSessionLive.store(false);
        return;
    }
    SaverLoad(*core_, tunables, platform);
    gLiveCore.store(core_);
}

SaverState* LiveSessionState() {
    return gLiveCore.load();
}

// Undoes the constructor in reverse: the pointer is withdrawn, the core unloaded and deleted, and
// only then the flag cleared, so a new session cannot begin while this one is still being taken
// apart.
Session::~Session() {
    if (core_ == nullptr) return;
    gLiveCore.store(nullptr);
    SaverUnload(*core_);
    delete core_;
    gSessionLive.store(false);
}

// Each call: the core, when this session has one and the call comes from
// its thread; null otherwise, and the caller returns its failure value.
SaverState* Session::Core(const char* entry) const {
    // The null test comes first because SaverCallFromOwner needs a core. The first call to get
    // here makes its thread the owner, so even a setter called before Create fixes which thread
    // may call from then on.
    return core_ != nullptr && SaverCallFromOwner(*core_, entry) ? core_ : nullptr;
}

// A device given through UseDevice wins over the one in the record. With device_ null,
// SaverCreateOn takes the record's device instead, so UseDevice has to come before Create to have
// an effect.
int32_t Session::Create(const HostProperties& properties) {
    SaverState* core = Core("Create");
    return core != nullptr ? SaverCreateOn(*core, &properties, device_) : kCreateRefused;
}

void Session::UseDevice(Device* device) {
    if (Core("UseDevice") != nullptr) device_ = device;
}

int32_t Session::Begin() {
    SaverState* core = Core("Begin");
    return core != nullptr ? SaverBegin(*core) : 0;
}

// The 0 of a refused call is also what SaverRender returns when no run is active, so the caller
// cannot tell the two apart from the value.
int32_t Session::Render() {
    SaverState* core = Core("Render");
    return core != nullptr ? SaverRender(*core) : 0;
}

void Session::Stop() {
    if (SaverState* core = Core("Stop")) SaverStop(*core);
}

// May come before or after Create: SaverUseCrop works out the aspect at once from the stored view
// size, and Create works it out again when it stores a new one.
void Session::UseFit(Fit fit) {
    if (SaverState* core = Core("UseFit")) SaverUseCrop(*core, fit == Fit::Crop);
}

const Tunables& Session::tunables() const {
    // The method returns a reference, so a session without a core needs an object that outlives
    // the call.
    static const Tunables kNone{};
    return core_ != nullptr ? core_->tunables : kNone;
}

namespace {

// Turns the core's answer, null for accepted or a refusal text, into the bool and message of the
// setters below. On success *error is left as it was, so callers should test the result and not
// the string.
bool Took(const char* refusal, std::string* error) {
    if (refusal == nullptr) return true;
    if (error != nullptr) *error = refusal;
    return false;
}

// What a refused session or a call from a second thread answers.
constexpr const char* kRefused = "refused: another session is live, or another thread calls";

}  // namespace

// During a run the new size is only noted; the next Render resizes the targets before it draws.
// Outside a run it is used by the next Begin.
bool Session::SetFrameSize(int32_t width, int32_t height, std::string* error) {
    SaverState* core = Core("SetFrameSize");
    return Took(core != nullptr ? SaverSetFrameSize(*core, width, height) : kRefused, error);
}

// Refused once a slot holds an allocation, unless the size is the one already set.
bool Session::SetSlotSize(int32_t size, std::string* error) {
    SaverState* core = Core("SetSlotSize");
    return Took(core != nullptr ? SaverSetSlotSize(*core, size) : kRefused, error);
}

// Stores the request without touching running threads: the count is worked out again at Begin and
// when a frame resize succeeds.
bool Session::SetThreads(int32_t threads, std::string* error) {
    SaverState* core = Core("SetThreads");
    return Took(core != nullptr ? SaverSetThreads(*core, threads) : kRefused, error);
}

int32_t Session::threadsInUse() const {
    return core_ != nullptr ? core_->detail.threadsInUse : 0;
}

// The folder is read at the next Begin. Null or an empty string goes back to the folder below the
// module directory.
void Session::UsePictureFolder(const char* folder) {
    if (SaverState* core = Core("UsePictureFolder")) SaverUsePictureFolder(*core, folder);
}

void Session::UseLibrary(bool walkInBackground) {
    if (SaverState* core = Core("UseLibrary")) SaverUseLibrary(*core, walkInBackground);
}

void Session::UseUprightPictures(bool upright) {
    if (SaverState* core = Core("UseUprightPictures")) SaverUseUprightPictures(*core, upright);
}

// Picks a frame size with the view's shape within the pixel budget, and a slot size to match. For
// example, a 1920 x 1080 view with a budget of 518400 gives a scale of sqrt(518400 / 2073600) =
// 0.5 and so a 960 x 540 frame, provided kMaxFrameSide is no tighter. Classic or an empty view
// returns the default plan.
FramePlan PlanFrame(Detail detail, int32_t viewWidth, int32_t viewHeight, int64_t pixelBudget) {
    FramePlan plan;
    if (detail == Detail::Classic || viewWidth <= 0 || viewHeight <= 0) return plan;
    // Full, too, stops at the largest frame the core draws.
    if (detail == Detail::Full || pixelBudget <= 0 || pixelBudget > kMaxFramePixels)
        pixelBudget = kMaxFramePixels;
    // The arithmetic is done in double so that the products and the square root are neither
    // truncated nor overflowed in 32 bits.
    const auto budget = static_cast<double>(pixelBudget);
    const double longest = std::max(viewWidth, viewHeight);
    const double pixels = static_cast<double>(viewWidth) * viewHeight;
    // The view's shape, each side scaled by the same factor, rounded down so
    // that the budget and the longest side hold.
    const double scale =
        std::min({1.0, static_cast<double>(kMaxFrameSide) / longest, std::sqrt(budget / pixels)});
    plan.width = std::max(1, static_cast<int32_t>(viewWidth * scale));
    plan.height = std::max(1, static_cast<int32_t>(viewHeight * scale));
    // A side held at one pixel leaves the other to take the budget.
    if (static_cast<double>(plan.width) * plan.height > budget) {
        // Only the longer side is cut. A 10000 x 1 view with a budget of 100 scales by 0.1 to 1000
        // x 1, since the short side cannot go below one, and the width then drops to 100 / 1 =
        // 100.
        if (plan.width >= plan.height) {
            plan.width = std::max(1, static_cast<int32_t>(budget / plan.height));
        } else {
            plan.height = std::max(1, static_cast<int32_t>(budget / plan.width));
        }
    }
    // Full: a texel for every two frame pixels of the longer side; auto, one
    // for every four, since the picture's size costs as much as the frame's.
    const int32_t pixelsPerTexel = detail == Detail::Full ? 2 : 4;
    // Rounded up: a longer side of 960 wants (960 + 3) / 4 = 240 texels in auto and (960 + 1) / 2
    // = 480 in full. The loop then doubles the plan's default size until it reaches that or 2048.
    const int32_t wanted =
        (std::max(plan.width, plan.height) + pixelsPerTexel - 1) / pixelsPerTexel;
    while (plan.slotSize < wanted && plan.slotSize < 2048) plan.slotSize *= 2;
    return plan;
}

void Session::PickWithoutWaiting(bool on) {
    if (SaverState* core = Core("PickWithoutWaiting")) SaverLetPicksWait(*core, !on);
}

namespace {

// Builds the public record from the walk's counts and the library's own. The folder and left-out
// counts, the time and the note keep their defaults until the walk is done, so a caller should
// look at walkDone before reading them.
Session::LibraryStats StatsOf(const PictureLibrary& lib) {
    Session::LibraryStats out;
    out.active = true;
    const WalkStats walk = GetWalkStats(lib);
    out.walkDone = walk.done;
    out.entries = walk.entries;
    out.firstPickMade = lib.firstPickSeen;
    out.entriesAtFirstPick = lib.entriesAtFirstPick;
    out.shown = lib.shown;
    if (walk.done) {
        out.folders = walk.folders;
        out.foldersLeftOut = walk.skipped[static_cast<int>(WalkSkip::Unreadable)] +
                             walk.skipped[static_cast<int>(WalkSkip::TooDeep)];
        out.entriesLeftOut = walk.skipped[static_cast<int>(WalkSkip::TooMany)] +
                             walk.skipped[static_cast<int>(WalkSkip::PathTooLong)] +
                             walk.skipped[static_cast<int>(WalkSkip::NotAFile)];
        out.walkMs = walk.walkMs;
        out.note = lib.note;
        // The loop below copies by index from one enumeration to the other. These checks stop the
        // build when the reasons no longer line up, where the counts would otherwise land under
        // the wrong reason.
        static_assert(Session::LibraryStats::Reasons == static_cast<int>(WalkSkip::Count));
        static_assert(Session::LibraryStats::NotAFile == static_cast<int>(WalkSkip::NotAFile));
        for (int reason = 0; reason < Session::LibraryStats::Reasons; ++reason) {
            out.leftOut[reason] = walk.skipped[reason];
            out.firstLeftOut[reason] = lib.firstSkipped[reason];
        }
    }
    // Visits every visible entry, so the cost grows with the library.
    for (uint32_t i = 0; i < lib.visible; ++i) {
        if ((LibraryEntryAt(lib, i).flags & kEntryBad) != 0) ++out.bad;
    }
    return out;
}

}  // namespace

Session::LibraryStats Session::libraryStats() const {
    const PictureLibrary* lib = core_ != nullptr ? core_->textures.library : nullptr;
    return lib != nullptr ? StatsOf(*lib) : LibraryStats{};
}

bool LibraryShowsNothing(const Session::LibraryStats& s) {
    // A finished walk that found no entries also counts, as 0 >= 0. With three entries and two bad
    // the answer is still false, because the third may yet show.
    return s.active && s.walkDone && s.shown == 0 && s.bad >= s.entries;
}

bool Session::ShowsNothing() const {
    // Hosts ask every frame until a picture shows: answer from the two
    // counts that rule it out before building the whole record (its notes
    // and a count over every entry).
    const PictureLibrary* lib = core_ != nullptr ? core_->textures.library : nullptr;
    if (lib == nullptr || lib->shown > 0 || !GetWalkStats(*lib).done) return false;
    return LibraryShowsNothing(StatsOf(*lib));
}

uint32_t Session::picturesShown() const {
    const PictureLibrary* lib = core_ != nullptr ? core_->textures.library : nullptr;
    return lib != nullptr ? lib->shown : 0;
}

// Blocks the calling thread until the walk ends, and refreshes the library only after that, so
// that the refresh works from the finished walk.
void Session::WaitForLibrary() {
    SaverState* core = Core("WaitForLibrary");
    PictureLibrary* lib = core != nullptr ? core->textures.library : nullptr;
    WaitForLibraryWalk(lib);
    if (lib != nullptr) RefreshLibrary(*lib);
}

struct LibraryWalk::State {
    TextureSlots slots;
    PictureLibrary* library = nullptr;
};

LibraryWalk::LibraryWalk(const char* folder) : LibraryWalk(folder, NativePlatform()) {}

// The walk runs in the background, so the constructor does not wait for it. If the state cannot be
// allocated, the object acts as a finished walk with no entries.
LibraryWalk::LibraryWalk(const char* folder, const Platform& platform)
    : state_(new (std::nothrow) State) {
    if (state_ == nullptr) return;
    // The module's part from the walk's own listing: each folder read once.
    // The walk draws nothing, so the platform's generator plays no part.
    BeginLibrary(&state_->library, platform, nullptr, folder, true);
}

// The library goes before the state that holds the pointer to it.
LibraryWalk::~LibraryWalk() {
    if (state_ == nullptr) return;
    FreeLibrary(&state_->library);
    ClearCatalogue(state_->slots);
    delete state_;
}

// The count so far, which can grow between calls while the walk runs. The acquire load lets the
// reader see entries written before a release store of the count, so indexes below it can be read.
uint32_t LibraryWalk::found() const {
    return state_ != nullptr && state_->library != nullptr
               ? state_->library->published.load(std::memory_order_acquire)
               : 0;
}

// True also when there is nothing to walk, so a caller that polls until done does not loop
// forever.
bool LibraryWalk::done() const {
    return state_ == nullptr || state_->library == nullptr || state_->library->done.load();
}

void LibraryWalk::Stop() {
    if (state_ != nullptr) EndLibraryWalk(state_->library);
}

void LibraryWalk::Wait() {
    if (state_ != nullptr && state_->library != nullptr) {
        WaitForLibraryWalk(state_->library);
        RefreshLibrary(*state_->library);
    }
}

// Stays 0 until the walk is done, unlike found, so a nonzero value is final. done is also true
// without a state or library, hence the null tests after it.
uint32_t LibraryWalk::size() const {
    return done() && state_ != nullptr && state_->library != nullptr
               ? state_->library->published.load()
               : 0;
}

// found is 0 without a state or a library, so the index test also guards the dereference after it.
// An index out of range and a path that cannot be formed both give an empty string.
std::string LibraryWalk::path(uint32_t index) const {
    char buffer[kLibraryMaxPath];
    if (index >= found() || !FormLibraryPath(*state_->library, index, buffer, sizeof(buffer)))
        return {};
    return buffer;
}

bool LibraryWalk::moduleShows(uint32_t index) const {
    return index < found() && (LibraryEntryAt(*state_->library, index).flags & kEntryModule) != 0;
}

// Refreshes the library before counting, because StatsOf looks for bad entries only among the
// visible ones. The method is const but does change the library behind the pointer.
Session::LibraryStats LibraryWalk::stats() const {
    if (state_ == nullptr || state_->library == nullptr) return {};
    RefreshLibrary(*state_->library);
    return StatsOf(*state_->library);
}

#if defined(TIDEPOOL_D3DX_DECODER)
// The DLL's build decodes only through the host's device.
PictureCheck CheckPicture(const char*) {
    PictureCheck check;
    check.reason = "not checked in this build";
    return check;
}
#else
// Runs the decoder on one file and turns its report into a verdict and a reason. Files that end
// early are let through the decoder, so the result can tell a cut picture that still decodes from
// one that does not.
PictureCheck CheckPicture(const char* path) {
    PictureCheck check;
    DecodeLimits limits;
    limits.libraryFormats = true;
    limits.acceptEndsEarly = true;
    limits.checkOnly = true;  // decodes or not, and the size: no pixels wanted
    DecodeReport report;
    DecodeControl control;
    control.report = &report;
    Texture* texture = DecodeImageFile(path, 256, 256, limits, control);
    // Only the report is used from here on. The pointer is still compared with null below but no
    // longer dereferenced.
    if (texture != nullptr) texture->Release();
    check.format = ImageFormatName(static_cast<ImageFormat>(report.format));
    check.endsEarly = report.endsEarly;
    // A picture that decodes but ends early is reported as not decoding, with endsEarly and the
    // reason telling the two cases apart.
    check.decodes = texture != nullptr && !report.endsEarly;
    check.shownWidth = report.shownWidth;
    check.shownHeight = report.shownHeight;
    check.turned = report.turned;
    if (texture != nullptr && report.endsEarly) {
        check.reason = "decodes, but the file ends early";
    } else if (texture == nullptr && report.endsEarly) {
        check.reason = "the file ends early, and what is there does not decode";
    } else if (texture == nullptr) {
        // Reached only when nothing decoded and the report does not say the file ended early;
        // those cases were answered above, whatever the failure value.
        switch (report.failure) {
            case DecodeFailure::Unreadable:
                check.reason = "cannot be read";
                break;
            case DecodeFailure::NotFile:
                check.reason = "not a regular file";
                break;
            case DecodeFailure::Empty:
                check.reason = "empty file";
                break;
            case DecodeFailure::TooLarge:
                check.reason = "file larger than 64 MiB";
                break;
            case DecodeFailure::NotPicture:
                check.reason = "not a picture format Tidepool reads";
                break;
            case DecodeFailure::NoLoader:
                check.reason = "no decoder for this format is installed";
                break;
            case DecodeFailure::TooBig:
                check.reason = "too large to decode";
                break;
            case DecodeFailure::EndsEarly:
                check.reason = "the file ends early";
                break;
            case DecodeFailure::Damaged:
            case DecodeFailure::Cancelled:
            case DecodeFailure::None:
                check.reason = "damaged: it does not decode";
                break;
        }
    }
    return check;
}
#endif

// Scans through the session's own core, so the session's image folder and catalogue become those
// of this module directory. False means a refused call or a folder path that cannot be formed; a
// folder without pictures gives true and an empty list.
bool Session::ListImages(const char* moduleDirectory, std::string* folder,
                         std::vector<std::string>* paths) {
    // Cleared before the first possible return, so a failure does not leave results of an earlier
    // call behind.
    paths->clear();
    folder->clear();
    SaverState* core = Core("ListImages");
    if (core == nullptr || !SaverScanImageFolder(*core, moduleDirectory)) return false;
    const TextureState& textures = core->textures;
    folder->assign(textures.imageFolder);
    for (const ImagePathNode* node = textures.slots.head; node != nullptr; node = node->next) {
        paths->emplace_back(node->path);
    }
    return true;
}

// Forms the path without a session and without scanning. A null directory is read as an empty one,
// and on failure the folder is emptied and not left with a partial path.
bool ImageFolderOf(const char* moduleDirectory, std::string* folder) {
    char formed[kImageFolderSize];
    const bool fits = FormImageFolder(moduleDirectory != nullptr ? moduleDirectory : "", formed);
    folder->assign(fits ? formed : "");
    return fits;
}

// Reads the header from bytes in memory and translates the internal format to the public one case
// by case, so the two enumerations need not share values.
ImageProbe ProbeImageHeader(const uint8_t* bytes, size_t size, const char* path) {
    const ImageHeader header = ReadImageHeader(bytes, size, path);
    ImageProbe probe;
    switch (header.format) {
        case ImageFormat::None:
        default:  // the library's formats: the module's reading never gives them
            probe.format = ImageProbe::Format::None;
            break;
        case ImageFormat::Jpeg:
            probe.format = ImageProbe::Format::Jpeg;
            break;
        case ImageFormat::Bmp:
            probe.format = ImageProbe::Format::Bmp;
            break;
        case ImageFormat::Tga:
            probe.format = ImageProbe::Format::Tga;
            break;
    }
    probe.accepted = header.accepted;
    probe.width = header.width;
    probe.height = header.height;
    probe.jpegFrame = header.jpegFrame;
    // Orientation 6 sets this, for example, while 3, a half turn, does not, since it leaves width
    // and height in place.
    probe.turned = header.jpegOrientation >= 5;  // 5 to 8 turn it a quarter
    probe.refusal = header.refusal;
    return probe;
}

// Does a full decode on the given device and releases the texture at once, so the caller has
// nothing to free.
bool ImageDecodes(Device* device, const char* path) {
    Texture* texture = DecodeSlotImage(device, path);
    if (texture == nullptr) return false;
    texture->Release();
    return true;
}

}  // namespace tp
