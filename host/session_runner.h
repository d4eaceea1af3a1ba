// The session a host runs: how it is set up, started and started again, the
// one rule for when to give up on the chosen pictures, and the library's
// line. The player's in-process modes and the screensaver both run theirs
// through it, so the two cannot drift apart again.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tidepool/embed.h"
#include "tidepool/platform.h"
#include "tidepool/tunables.h"

namespace tp::host {

// Which pictures the session shows: the module's catalogue, or the library,
// walked in the background or wholly before the first frame.
enum class Pictures { Catalogue, Library, LibraryWalkedFirst };

struct SessionSetup {
    Tunables tunables;
    bool hasPlatform = false;  // else the native platform
    Platform platform{};
    Pictures pictures = Pictures::Library;
    bool pickWithoutWaiting = false;  // Session::PickWithoutWaiting
    bool upright = false;             // Session::UseUprightPictures
    bool crop = false;                // Session::UseFit: Crop, else Squeeze
    std::string folder;               // Session::UsePictureFolder; empty: the module's own
    Device* device = nullptr;         // Session::UseDevice, when set
    // A fixed frame (0 x 0: the module's targets), slot size and thread
    // count; with followView the frame and the slot come from the view at
    // each Create instead (PlanFrame of detail; the slot at the first).
    int frameWidth = 0, frameHeight = 0;
    int slotSize = 256;
    int threads = 0;
    bool followView = false;
    Detail detail = Detail::Classic;
};

class SessionRunner {
  public:
    explicit SessionRunner(const SessionSetup& setup);

    // A fresh session on the setup (the next start is a first one, its first
    // picture at once), after Stop.
    void Reload();
    // The pictures from the next start or Reload on: a folder, or "" for
    // the module directory's own.
    void UsePictureFolder(const std::string& folder) {
        setup_.folder = folder;
        session_->UsePictureFolder(folder.c_str());
    }

    int32_t Create(const HostProperties& properties);
    int32_t Begin() { return session_->Begin(); }
    // Create, then Begin: whether the session runs.
    bool Start(const HostProperties& properties) { return Create(properties) == 0 && Begin() == 1; }
    void Render() { session_->Render(); }
    void Stop() { session_->Stop(); }

    // The one fallback rule: true once, when the library's walk is over and
    // nothing it found can be shown (Session::ShowsNothing). Asked every
    // frame; once a picture has shown it answers at once, and never again
    // until a Reload.
    bool NothingToShow();
    // Whether a picture has shown since the start: 1 yes, 0 not yet, -1 the
    // catalogue (which cannot tell).
    int PictureShown();

    // The plan of the last followed Create (FramePlan{} otherwise, or when
    // the core refused it).
    const FramePlan& plan() const { return plan_; }
    // Why the session cannot run as set up (a size the core refused); empty
    // when it can.
    const std::string& setupError() const { return setupError_; }
    Session::LibraryStats libraryStats() const { return session_->libraryStats(); }
    Session& session() { return *session_; }

  private:
    void FollowView(int32_t width, int32_t height);

    SessionSetup setup_;
    std::unique_ptr<Session> session_;
    FramePlan plan_;
    std::string setupError_;
    bool slotChosen_ = false;
    bool settled_ = false;  // a picture showed, or the rule has answered
    bool showed_ = false;
};

// How a host writes a name from the disk into a line (quoted, escaped).
using NameQuoter = std::string (*)(std::string_view name);

// The library's line (--stats, the screensaver's report); empty when the
// session shows no library.
std::string LibraryLine(const Session::LibraryStats& stats, NameQuoter quote);
// What the walk left out, every reason named with its first: "0 folders,
// 2 pictures: 1 not a regular file ('a/p.jpg'), 1 with too long a path
// ('...x.jpg')". Empty when nothing was.
std::string LeftOutLine(const Session::LibraryStats& stats, NameQuoter quote);

}  // namespace tp::host
