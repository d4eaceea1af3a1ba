// Never a silent black screen: when no picture of the chosen folder can be
// shown, window and hack mode show the bundled pictures instead, and say so
// on the screen for the first seconds as well as on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "player/module_host.h"
#include "player/private_dir.h"
#include "player/text_face.h"

namespace tp::player {

// Whether a picture of folder can be shown: the files the module lists
// there, tried in turn until one decodes.
// With flat, the files the module lists; else the picture library.
bool AnyPictureShows(const std::string& folder, bool flat = true);

// Says once on err when no file of folder decodes, so that a black view
// does not go unexplained (record mode, and the bundled pictures where they
// are damaged). Returns true when it warned.
// With flat, the module's files; else the picture library's first picks.
bool WarnWhenNothingDecodes(const std::string& folder, std::FILE* err, bool flat = true);

// The note on the screen: which folder, and how to learn why.
std::vector<std::string> FallbackNote(const std::string& folder);

// How long the note stays up.
inline constexpr std::chrono::seconds kNoteTime{10};

// Where window and hack mode put the pictures: a loaded module (--module)
// reads them from its private folder (dir); the core in-process is given
// them as its picture folder (saver).
struct PictureTarget {
    PrivateModuleDir* dir = nullptr;
    HostedSaver* saver = nullptr;
};

class PictureFallback {
  public:
    // Chooses the pictures for window and hack mode and hands them to the
    // target. images is the folder given, or chosen for XScreenSaver
    // (empty: the bundled pictures). With checkFirst (a module, or the
    // module's own catalogue), the folder is checked before the start; the
    // picture library decides instead once its walk and first picks are
    // done, through SwitchToBundled.
    bool Prepare(const std::string& images, bool checkFirst, const PictureTarget& target);
    // Points the target at the bundled pictures, for its next start, and
    // says so; false when there is nothing to switch to.
    bool SwitchToBundled();
    // The note while it lasts, else nothing.
    std::span<const std::string> Note() const;

  private:
    void Warn() const;

    bool Show(const std::string& pictures, std::string* error);

    PictureTarget target_;
    std::string chosen_;  // the folder given; empty for the bundled ones
    std::vector<std::string> note_;
    std::chrono::steady_clock::time_point since_;
};

// The overlay of one frame: the frame rate in the top-left corner, the note
// (while it lasts) at the bottom-left, laid out for a view of this size.
// rects is kept from frame to frame, so that steady frames reuse it.
void LayOutOverlay(const std::string* fps, std::span<const std::string> note, int viewWidth,
                   int viewHeight, std::vector<TextRect>* rects);

}  // namespace tp::player
