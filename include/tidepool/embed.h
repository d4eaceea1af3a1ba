// The module's core in-process, for hosts that link it rather than load the
// shared module: offline recording, folder checks, tests and benchmarks. It
// comes with the core library; the shared module exports none of it.
//
// A session is the module from library load to unload, driven the way the
// exports drive it, but with tunables and a platform of the host's choosing.
// Each session owns its core, but one session lives at a time, on one
// thread: a second one made while another lives, and a call from a thread
// other than the session's first caller's, get the call's failure value
// (Create 1, Begin and Render 0; the rest do nothing), a line on stderr,
// and change nothing.
//
// A host checks once, before its first session, that the core it links was
// built from the same version of this header:
//
//     if (!TIDEPOOL_CHECK_EMBED_VERSION()) { /* refuse to run */ }
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tidepool/device.h"
#include "tidepool/host.h"
#include "tidepool/platform.h"
#include "tidepool/tunables.h"

// Raised whenever a declaration here or in the headers it includes changes
// in a way a host built against the old one would misread.
#define TIDEPOOL_EMBED_VERSION 5

namespace tp {

// True when `version` and the sizes are the core's own: the core and the
// host were compiled from the same headers with the same layouts. Use the
// macro, which passes the host's.
bool CheckEmbedVersion(int version, size_t sessionSize, size_t tunablesSize,
                       size_t hostPropertiesSize, size_t platformSize, size_t imageProbeSize,
                       size_t pictureCheckSize);
#define TIDEPOOL_CHECK_EMBED_VERSION()                                                             \
    ::tp::CheckEmbedVersion(TIDEPOOL_EMBED_VERSION, sizeof(::tp::Session), sizeof(::tp::Tunables), \
                            sizeof(::HostProperties), sizeof(::tp::Platform),                      \
                            sizeof(::tp::ImageProbe), sizeof(::tp::PictureCheck))

struct SaverState;

class Session {
  public:
    // Library load with the defaults and the platform in force.
    Session();
    // Library load with these tunables; baseWidth and baseHeight are Create's.
    explicit Session(const Tunables& tunables);
    // The same on this platform, which stays in force until the session
    // ends; a null context stands for the session's own PlatformState.
    Session(const Tunables& tunables, const Platform& platform);
    // Library unload.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // As Create, BeginSaver, RenderSaver and Stop, with the same results.
    int32_t Create(const HostProperties& properties);
    // From the next Create on, the core draws on `device` (a memory device,
    // say) instead of the one it makes of HostProperties::device, whatever
    // device back end this build has; null goes back to that one. The host
    // keeps the device alive until the session has ended: the core leaves
    // its render targets to the device at unload.
    void UseDevice(Device* device);
    int32_t Begin();
    int32_t Render();
    void Stop();

    // How a picture meets the view. Squeeze, the default and the module's
    // look, stretches each picture whole over its square slot, and the warp
    // space keeps its 4:3 width. Crop cuts each picture about its centre to
    // the view's shape (Create's viewWidth x viewHeight) before it is
    // scaled into its slot, and shapes the warp space like the view, so
    // that pictures show in their own proportions in every motion. In
    // force at once for the motion, from the next picture on for the cut.
    enum class Fit { Squeeze, Crop };
    void UseFit(Fit fit);

    // The tunables as the module holds them now (a start may flip a sign).
    const Tunables& tunables() const;

    // Detail, for in-process hosts; the module keeps 256 x 256 slots, the
    // targets its quality level gives and one thread. Each returns false
    // for a value it refuses, with the reason in *error (when given), and
    // then changes nothing.
    //
    // Frames of width x height (1 x 1 up to 7680 x 4320 pixels in all,
    // either side at most 16384), from the next start, or from the next
    // frame of a run under way, which carries on from the last frame
    // resampled. The grid is the same at every size, so the motion is too.
    bool SetFrameSize(int32_t width, int32_t height, std::string* error = nullptr);
    // Pictures of size x size texels (256, 512, 1024 or 2048), decoded at
    // that size; set before the first start. Four slots of 2048 x 2048 take
    // 64 MiB.
    bool SetSlotSize(int32_t size, std::string* error = nullptr);
    // Threads that draw each frame, the host's included, from the next
    // start: 1 to 64, or 0 for what the frame can use (one below 512 x 512
    // pixels, else up to the usable cores). The bytes are the same for any
    // count.
    bool SetThreads(int32_t threads, std::string* error = nullptr);
    // The thread count the last start settled on.
    int32_t threadsInUse() const;

    // From the next start on, picks come from the picture library instead
    // of the module's catalogue: every picture below the image folder, in
    // every format the library reads (see LibraryWalk). When
    // walkInBackground is set, the start lists the top level and the core
    // walks the subfolders on a thread of its own, whose finds join
    // between picks; Stop ends it. Otherwise the start walks the whole
    // folder. A folder of top-level .jpg, .bmp and .tga files only gives
    // the module's picks exactly.
    void UseLibrary(bool walkInBackground);

    // From the next start on, pictures show the right way up: the core lays
    // each decoded picture into its slot last row first. The warp's y axis
    // runs up the screen while image rows run down, so the module (and a
    // session left as it is) shows every picture mirrored top to bottom; a
    // host that must draw the module's bytes leaves this off.
    void UseUprightPictures(bool upright);

    // From the next frame on, a pick whose picture is still being decoded
    // ahead does not wait for it: the picture on show stays, its hold
    // lengthened, until that decode is done, so that no frame stalls (the
    // shared module works so). Off by default: a session's frames then do
    // not depend on how fast the machine decodes.
    void PickWithoutWaiting(bool on);

    // From the next start on, the pictures come from `folder` (UTF-8 on
    // Windows) instead of the image folder formed below the module
    // directory; null or "" goes back to that one. The folder may be of any
    // length up to the library's path limit (the module directory's image
    // folder keeps the module's 259 bytes).
    void UsePictureFolder(const char* folder);

    // The library's walk so far, and the run's first pick.
    struct LibraryStats {
        bool active = false;    // a library start has been made
        bool walkDone = false;  // the walk has ended (the rest is final then)
        uint32_t entries = 0;   // pictures found so far
        uint32_t entriesAtFirstPick = 0;
        bool firstPickMade = false;
        uint32_t folders = 0;         // folders walked
        uint32_t foldersLeftOut = 0;  // unreadable, too deep, past the limits
        uint32_t entriesLeftOut = 0;  // past the limits, too long a path, not a file
        uint32_t bad = 0;             // entries that did not decode (among those seen)
        uint32_t shown = 0;           // picks that put a picture on show
        double walkMs = 0;
        std::string note;  // the first thing left out, and why
        // What was left out by each reason, and the first of each (its path
        // below the folder, the end of a long one kept; "." for the folder).
        enum LeftOutReason { CannotBeRead, TooDeep, PastTheLimits, PathTooLong, NotAFile, Reasons };
        uint32_t leftOut[Reasons] = {};
        std::string firstLeftOut[Reasons];
    };
    LibraryStats libraryStats() const;
    // libraryStats().shown, without the rest of the record.
    uint32_t picturesShown() const;
    // The one rule for a host to fall back to other pictures: a library
    // start's walk has ended, no picture has shown, and none of what it
    // found can be (it found none, or every one failed). Until a picture
    // shows, the core tries the entries not tried yet at once, so this holds
    // within frames of the walk's end. False before a library start.
    bool ShowsNothing() const;
    // Waits for a background walk to end (tests; a record of a library).
    void WaitForLibrary();

    // What a start would find below moduleDirectory: the image folder it
    // forms and the files it lists there, in the order the module keeps
    // them. False, with nothing listed, when the folder's path is too long
    // for the module. Leaves the catalogue as a start would.
    bool ListImages(const char* moduleDirectory, std::string* folder,
                    std::vector<std::string>* paths);

  private:
    SaverState* Core(const char* entry) const;

    SaverState* core_ = nullptr;  // null: a refused session
    Device* device_ = nullptr;
};

// How much detail a host's frames have, the one setting behind the
// player's --detail and the screensaver's Detail.
enum class Detail {
    Classic,  // the module's 256 x 256 frame with 256 x 256 pictures, stretched over the view
    Full,     // frames of the view's own size
    Auto,     // the view's own size up to kAutoPixelBudget, else the largest of its shape within it
};

// Auto's budget in pixels a frame. Measured so that 60 frames a second stay
// within the processor share the hosts aim for (bench/README.md): a
// 1920 x 1080 view is drawn at its own size; a 3840 x 2160 one at this
// share of its pixels.
inline constexpr int64_t kAutoPixelBudget = 2'560'000;

// The frame and the picture size of a detail for a view: width and height 0
// (the module's targets) and 256 for classic, or for a view of no size.
// The picture size N follows the frame: the smallest power of two, from 256
// to 2048, at least half the frame's longer side with full, a quarter with
// auto. A view shows about 0.56 to 0.74 of a picture across, so full meets
// each texel with about 2.5 to 3.5 frame pixels; a step finer would cost
// four times the memory and the fades' blending for little that the warp's
// own smoothing leaves. Auto takes the next step down because a frame's
// cost grows with N about as much as with its pixels (bench/README.md).
struct FramePlan {
    int32_t width = 0, height = 0;
    int32_t slotSize = 256;
};
FramePlan PlanFrame(Detail detail, int32_t viewWidth, int32_t viewHeight,
                    int64_t pixelBudget = kAutoPixelBudget);

// Session::ShowsNothing's rule, from a library's counts.
bool LibraryShowsNothing(const Session::LibraryStats& stats);

// A walk of a picture folder as a library start makes it, for folder
// checks: the same entries in the same order, on a thread, so that a caller
// can show progress and stop it.
class LibraryWalk {
  public:
    explicit LibraryWalk(const char* folder);  // starts at once, on the native platform
    LibraryWalk(const char* folder, const Platform& platform);  // its folder reader
    ~LibraryWalk();
    LibraryWalk(const LibraryWalk&) = delete;
    LibraryWalk& operator=(const LibraryWalk&) = delete;

    uint32_t found() const;  // pictures so far
    bool done() const;
    void Stop();  // ends the walk within milliseconds; what was found stays
    void Wait();

    // Once done: the entries. The first found() of them may be read before.
    uint32_t size() const;
    std::string path(uint32_t index) const;
    bool moduleShows(uint32_t index) const;  // the module's catalogue lists it too
    Session::LibraryStats stats() const;

  private:
    struct State;
    State* state_;
};

// What decoding a picture the way the library does finds.
struct PictureCheck {
    bool decodes = false;  // shown (a file that ends early is not)
    bool endsEarly = false;
    const char* format = "unknown";            // "JPEG", "PNG", ...
    uint32_t shownWidth = 0, shownHeight = 0;  // turned as shown
    const char* reason = "";                   // why it is not shown, in a user's words
    bool turned = false;                       // its orientation tag turns it a quarter
};
PictureCheck CheckPicture(const char* path);

// The image folder a start forms below moduleDirectory (null reads as "");
// false, and an empty folder, when its path is too long for the module.
bool ImageFolderOf(const char* moduleDirectory, std::string* folder);

// What a file's first bytes say, read the way the module's decoder reads
// them.
struct ImageProbe {
    enum class Format { None, Jpeg, Bmp, Tga };
    Format format = Format::None;  // by signature (TGA: by its name and a plausible header)
    bool accepted = false;         // the decoder would hand the bytes to that format's loader
    uint32_t width = 0;            // the size the header claims; 0 where it names none
    uint32_t height = 0;
    uint8_t jpegFrame = 0;  // JPEG: frame marker (0xC0 baseline, 0xC2 progressive), 0 if none
    bool turned = false;    // JPEG: the orientation tag turns it a quarter; shown, its sides swap
    // Why the decoder gets no picture from these bytes, as far as they tell
    // ("truncated BMP header"); null when they may give one. Static text.
    const char* refusal = nullptr;
};
// path names the file the bytes came from (only TGA goes by the name).
ImageProbe ProbeImageHeader(const uint8_t* bytes, size_t size, const char* path);

// Decodes the file the way a start does, on device; true when it gives an
// image.
bool ImageDecodes(Device* device, const char* path);

}  // namespace tp
