/*
 * Builds a session from the stored setup and, on Reload, replaces it with a fresh one on that
 * setup. In follow mode the sizes wait for Create, which derives them from the view before
 * creating the session. Two latches, cleared by Reload, let the per-frame questions about shown
 * pictures stop asking the session once they are answered. The free functions turn the library
 * walk's counts into text.
 */
#include "host/session_runner.h"

#include <cstdio>

namespace tp::host {

SessionRunner::SessionRunner(const SessionSetup& setup) : setup_(setup) {
    Reload();
}

void SessionRunner::Reload() {
    settled_ = showed_ = false;
    slotChosen_ = false;
    plan_ = FramePlan{};
    setupError_.clear();
    // Destroys the old session before the new one is constructed; assignment alone would build the
    // new one while the old still lived.
    session_.reset();  // one session at a time
    session_ = setup_.hasPlatform ? std::make_unique<Session>(setup_.tunables, setup_.platform)
                                  : std::make_unique<Session>(setup_.tunables);
    if (setup_.pictures != Pictures::Catalogue)
        session_->UseLibrary(setup_.pictures == Pictures::Library);
    session_->PickWithoutWaiting(setup_.pickWithoutWaiting);
    if (setup_.frameWidth > 0 || setup_.frameHeight > 0)
        session_->SetFrameSize(setup_.frameWidth, setup_.frameHeight, &setupError_);
    // After a refusal the remaining size and thread calls are skipped, so setupError_ keeps the
    // first reason.
    if (setupError_.empty() && !setup_.followView)
        session_->SetSlotSize(setup_.slotSize, &setupError_);
    if (setupError_.empty()) session_->SetThreads(setup_.threads, &setupError_);
    session_->UseUprightPictures(setup_.upright);
    session_->UseFit(setup_.crop ? Session::Fit::Crop : Session::Fit::Squeeze);
    if (!setup_.folder.empty()) session_->UsePictureFolder(setup_.folder.c_str());
    if (setup_.device != nullptr) session_->UseDevice(setup_.device);
}

int32_t SessionRunner::Create(const HostProperties& properties) {
    if (setup_.followView) FollowView(properties.viewWidth, properties.viewHeight);
    return session_->Create(properties);
}

// The frame of the view's size, or of its shape within the budget; the
// pictures' size once, before the first start. A refused size leaves the
// module's frame (and FramePlan{}).
void SessionRunner::FollowView(int32_t width, int32_t height) {
    const FramePlan plan = PlanFrame(setup_.detail, width, height);
    plan_ = plan;
    if (plan.width <= 0) return;
    bool ok = true;
    // The slot size is tried once per Reload; later Creates with another view change only the
    // frame.
    if (!slotChosen_) ok = session_->SetSlotSize(plan.slotSize, &setupError_);
    slotChosen_ = true;
    ok = ok && session_->SetFrameSize(plan.width, plan.height, &setupError_);
    plan_ = ok ? plan : FramePlan{};
}

bool SessionRunner::NothingToShow() {
    if (settled_) return false;
    if (PictureShown() == 1) {
        settled_ = true;
        return false;
    }
    // Only a true answer settles it here: while ShowsNothing is false, the next call asks again.
    // The catalogue's -1 also leads here.
    settled_ = session_->ShowsNothing();
    return settled_;
}

int SessionRunner::PictureShown() {
    if (setup_.pictures == Pictures::Catalogue) return -1;
    if (!showed_) showed_ = session_->picturesShown() > 0;
    return showed_ ? 1 : 0;
}

std::string LibraryLine(const Session::LibraryStats& s, NameQuoter quote) {
    if (!s.active) return {};
    char line[512];
    if (!s.walkDone) {
        std::snprintf(line, sizeof(line),
                      "pictures: %u found so far, walk not finished; %u at the first frame",
                      s.entries, s.entriesAtFirstPick);
        return line;
    }
    std::snprintf(line, sizeof(line),
                  "pictures: %u in %u folder%s, walked in %.1f ms; %u at the first frame; %u did "
                  "not decode",
                  s.entries, s.folders, s.folders == 1 ? "" : "s", s.walkMs, s.entriesAtFirstPick,
                  s.bad);
    // Names join a std::string, not line, so its 512 bytes do not cut them.
    std::string text = line;
    const std::string leftOut = LeftOutLine(s, quote);
    if (!leftOut.empty()) text += "; left out: " + leftOut;
    return text;
}

std::string LeftOutLine(const Session::LibraryStats& s, NameQuoter quote) {
    if (s.foldersLeftOut + s.entriesLeftOut == 0) return {};
    // Indexed by the same reason number as leftOut and firstLeftOut, so the order here must follow
    // theirs.
    static const char* const kWhy[Session::LibraryStats::Reasons] = {
        "cannot be read", "too deep", "past the limits", "with too long a path",
        "not a regular file"};
    std::string text =
        std::to_string(s.foldersLeftOut) + (s.foldersLeftOut == 1 ? " folder, " : " folders, ") +
        std::to_string(s.entriesLeftOut) + (s.entriesLeftOut == 1 ? " picture" : " pictures");
    // With 1 folder and 3 pictures left out, counted as 1 and 3 under the first two reasons, the
    // text reads "1 folder, 3 pictures: 1 cannot be read (...), 3 too deep (the first: ...)".
    const char* join = ": ";
    for (int reason = 0; reason < Session::LibraryStats::Reasons; ++reason) {
        const uint32_t n = s.leftOut[reason];
        if (n == 0) continue;
        text += join + std::to_string(n) + " " + kWhy[reason] + " (" +
                (n > 1 ? "the first: " : "") + quote(s.firstLeftOut[reason]) + ")";
        join = ", ";
    }
    return text;
}

}  // namespace tp::host
