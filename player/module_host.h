// What window and hack mode drive: the player's own copy of the core,
// in-process on the player's tunables, or (--module) a built shared library
// as a real host sees it, loaded with dlopen and driven through its nine
// exports and three callbacks.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "player/frame_stats.h"
#include "player/options.h"
#include "tidepool/host.h"
#include "tidepool/platform.h"
#include "tidepool/tunables.h"

namespace tp::player {

struct LoadedModule {
    void* handle = nullptr;
    GetAddonFn getAddon = nullptr;
    CreateFn create = nullptr;
    GetStatusFn getStatus = nullptr;
    HasSettingsFn hasSettings = nullptr;
    GetSettingsFn getSettings = nullptr;
    SetSettingFn setSetting = nullptr;
    FreeSettingsFn freeSettings = nullptr;
    StopFn stop = nullptr;
    DestroyFn destroy = nullptr;
    SaverCallbacks callbacks{};
};

bool LoadModule(const std::string& path, LoadedModule* module, std::string* error);
void UnloadModule(LoadedModule* module);

// The module's lifecycle as a host drives it, with the exports' results.
class HostedSaver {
  public:
    virtual ~HostedSaver() = default;  // Destroy, then the library unload
    virtual int32_t Create(const HostProperties& properties) = 0;
    virtual int32_t Begin() = 0;
    virtual void Render() = 0;
    virtual void End() = 0;  // Stop: the run ends, as on unblank; Begin may follow
    // A line about the picture library (--stats); empty without one.
    virtual std::string LibraryLine() const { return {}; }
    // Whether the picture library has found nothing it can show: its walk
    // is over and it holds no picture, or none that decodes. Never for a
    // saver without a library.
    virtual bool NothingShowable() { return false; }
    // Why NothingShowable holds, in a user's words ("none of the 6 pictures
    // found decodes").
    virtual std::string NothingReason() const { return {}; }
    // Whether a picture has been put on show since the start: 1 yes, 0 not
    // yet, -1 when the saver cannot tell (the module's own catalogue).
    virtual int PictureShown() { return -1; }
    // Library unload and load again, so that the next start is a first one
    // (its first picture at once), after End.
    virtual void Reload() {}
    // The pictures from the next start on: folder (an in-process core's
    // Session::UsePictureFolder); false for a loaded module, which reads
    // only its own directory's.
    virtual bool UsePictureFolder(const std::string& /*folder*/) { return false; }
    // Why the saver cannot run as asked (a detail the core refused); empty
    // when it can.
    virtual std::string SetupError() const { return {}; }
};

// An in-process core's frame size (0 x 0: the module's targets), slot size
// and frame threads (0: what the frame can use), and whether it shows the
// pictures upright (Session::UseUprightPictures); see Session. Crop cuts the
// pictures to the view's shape (Session::UseFit). With follow auto or full
// the frame and the slot size come from the view at each Create instead
// (PlanFrame; the slot size at the first), so the frame follows a resize.
struct CoreDetail {
    int frameWidth = 0;
    int frameHeight = 0;
    int slotSize = 256;
    int threads = 0;
    bool upright = false;  // Session::UseUprightPictures; off: the module's bytes
    bool crop = false;
    Detail follow = Detail::Classic;  // Unset reads as classic
};

// The core in-process, started from these tunables, showing the picture
// library (walked in the background) unless flat; for a screen, so no frame
// waits for a decode ahead.
std::unique_ptr<HostedSaver> InProcessSaver(const Tunables& tunables, bool flat = false,
                                            const CoreDetail& detail = {});
// Which pictures an in-process core shows: the module's catalogue, or the
// library, walked in the background or wholly before the first frame.
enum class Pictures { Flat, Library, LibraryWalkedFirst };
// The same on this platform, in force until the saver goes, with frames
// that do not depend on the machine's speed (records).
std::unique_ptr<HostedSaver> InProcessSaver(const Tunables& tunables, const Platform& platform,
                                            Pictures pictures, const CoreDetail& detail = {});
// The library at path through its exports; null with a message when it
// cannot be loaded.
std::unique_ptr<HostedSaver> LoadedSaver(const std::string& path, std::string* error);
// The saver the options ask for (--module or the player's tunables); null,
// having said why on stderr, when it cannot be had.
std::unique_ptr<HostedSaver> OpenSaver(const Options& options);

// Runs a host session: Create, BeginSaver, then per frame RenderSaver and
// frame(), which presents and returns false to stop; a change of view size
// calls Create again. End (Stop) at the end. False, saying why in *error,
// when the module refused to start.
struct HostView {
    void* device;
    int width, height;
    std::string moduleDir;
    FrameStats* stats = nullptr;  // times each RenderSaver when set
    // Called once when the saver finds nothing to show; true when it put
    // other pictures in the module's folder, and the saver starts again.
    std::function<bool()> fallBack = nullptr;
};
bool RunHost(HostedSaver* saver, HostView* view, const std::function<bool()>& frame,
             std::string* error);

// Says on err when TIDEPOOL_DECODE_AHEAD (value, null when unset) is a
// value the module does not know and so ignores; the module says nothing.
void WarnOnUnknownDecodeAhead(const char* value, std::FILE* err);

}  // namespace tp::player
