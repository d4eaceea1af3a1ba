/*
 * Chooses which picture folder the saver or the private module folder gets, and replaces it with
 * the bundled pictures when nothing in it can be shown. Prepare runs first and remembers the
 * target and the chosen folder; SwitchToBundled may replace that folder later. Either way the
 * switch warns on standard error and starts a timed note, which the overlay lays out beside the
 * frame rate.
 */
#include "player/fallback.h"

#include <cstdio>

#include "player/check_mode.h"
#include "player/library_check.h"
#include "player/quote.h"

namespace tp::player {
namespace {

// Space from the view's edges to the text's boxes.
constexpr int kMargin = 4;

// Stops at the first file that decodes, so a good folder costs little while a bad one is tried to
// its end. An empty list gives false.
bool AnyDecodes(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        if (SniffFile(file).readable && Decodes(file)) return true;
    }
    return false;
}

}  // namespace

// A folder that cannot be scanned counts as one with no picture, and the scan's message is
// dropped.
bool AnyPictureShows(const std::string& folder, bool flat) {
    if (!flat) return LibraryShowsAPicture(folder);
    std::vector<std::string> files;
    std::string error;
    return CatalogueFiles(folder, &files, &error) && AnyDecodes(files);
}

bool WarnWhenNothingDecodes(const std::string& folder, std::FILE* err, bool flat) {
    if (!flat) {
        if (LibraryShowsAPicture(folder)) return false;
        std::fprintf(err,
                     "tidepool: warning: no picture in %s decodes, nor in its subfolders, so the "
                     "view stays black; tidepool --check %s says why\n",
                     QuoteName(folder).c_str(), QuoteName(folder).c_str());
        return true;
    }
    std::vector<std::string> files;
    std::string error;
    if (!CatalogueFiles(folder, &files, &error)) return false;  // the mode itself will say
    if (AnyDecodes(files)) return false;
    std::fprintf(err,
                 "tidepool: warning: no picture in %s decodes (the module reads .jpg, .bmp and "
                 ".tga files), so the view stays black; tidepool --check %s says why\n",
                 QuoteName(folder).c_str(), QuoteName(folder).c_str());
    return true;
}

std::vector<std::string> FallbackNote(const std::string& folder) {
    const std::string shown = FaceText(QuoteName(folder));
    return {"No picture in " + shown + " can be shown:",
            "these are the pictures that come with Tidepool.",
            "To learn why: tidepool --check " + shown};
}

bool PictureFallback::Show(const std::string& pictures, std::string* error) {
    // A saver takes precedence over dir when both are set.
    if (target_.saver != nullptr) return target_.saver->UsePictureFolder(pictures);
    // The private folder is made once; an empty path means that has not happened yet, and later
    // calls only relink it.
    return target_.dir->path().empty() ? target_.dir->Make(pictures, error)
                                       : target_.dir->Relink(pictures, error);
}

bool PictureFallback::Prepare(const std::string& images, bool checkFirst,
                              const PictureTarget& target) {
    // Kept for SwitchToBundled, which is given no target of its own.
    target_ = target;
    std::string pictures, error;
    if (!ChoosePictures(images, &pictures, &error)) {
        std::fprintf(stderr, "tidepool: %s\n", error.c_str());
        return false;
    }
    // An empty chosen_ marks the bundled pictures as in use, which rules out any further fallback.
    chosen_ = images.empty() ? std::string() : pictures;
    // The decoding check comes last, so it is skipped when not asked for or when the bundled
    // pictures are already chosen.
    const bool fallBack = checkFirst && !chosen_.empty() && !AnyPictureShows(pictures, true);
    if (fallBack) pictures = BundledPictures();
    if (!Show(pictures, &error)) {
        std::fprintf(stderr, "tidepool: %s\n", error.c_str());
        return false;
    }
    // Only after Show has succeeded, so the warning and the note never announce a switch that
    // failed. Both need the folder's name, hence chosen_ is cleared last.
    if (fallBack) {
        Warn();
        note_ = FallbackNote(chosen_);
        since_ = std::chrono::steady_clock::now();
        chosen_.clear();
    }
    // The bundled pictures themselves, damaged or missing, are still named.
    if (images.empty() || fallBack) WarnWhenNothingDecodes(pictures, stderr, true);
    return true;
}

bool PictureFallback::SwitchToBundled() {
    // After one successful switch chosen_ is empty, so a second call returns false and the note's
    // time is not restarted. If Show fails, chosen_ stays and a later call can try again.
    if (chosen_.empty() || (target_.dir == nullptr && target_.saver == nullptr)) return false;
    std::string error;
    if (!Show(BundledPictures(), &error)) {
        std::fprintf(stderr, "tidepool: %s\n", error.c_str());
        return false;
    }
    Warn();
    note_ = FallbackNote(chosen_);
    since_ = std::chrono::steady_clock::now();
    chosen_.clear();
    return true;
}

void PictureFallback::Warn() const {
    const std::string shown = QuoteName(chosen_);
    std::fprintf(stderr,
                 "tidepool: warning: no picture in %s can be shown, so the bundled pictures are "
                 "shown instead; tidepool --check %s says why\n",
                 shown.c_str(), shown.c_str());
}

std::span<const std::string> PictureFallback::Note() const {
    // Compared on the steady clock, so changes to the system time neither cut the note short nor
    // prolong it. The span returned below points into note_ and holds only until note_ next
    // changes.
    if (note_.empty() || std::chrono::steady_clock::now() - since_ >= kNoteTime) return {};
    return note_;
}

void LayOutOverlay(const std::string* fps, std::span<const std::string> note, int viewWidth,
                   int viewHeight, std::vector<TextRect>* rects) {
    // Clearing keeps the vector's capacity, which is what lets steady frames avoid allocating.
    rects->clear();
    const int scale = TextScaleFor(viewHeight);
    if (fps != nullptr) LayOutText({fps, 1}, kMargin, kMargin, scale, rects);
    if (note.empty()) return;
    // Smaller, down to one pixel a dot, where a long folder name needs it.
    int noteScale = scale;
    while (noteScale > 1 && TextWidth(note, noteScale) > viewWidth - 2 * kMargin) --noteScale;
    // Placed by its bottom edge: in a view 240 high, a note 30 high starts at 240 - 4 - 30 = 206.
    // At scale 1 it is laid out even if still too wide.
    LayOutText(note, kMargin, viewHeight - kMargin - TextHeight(note.size(), noteScale), noteScale,
               rects);
}

}  // namespace tp::player
