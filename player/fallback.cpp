#include "player/fallback.h"

#include <cstdio>

#include "player/check_mode.h"
#include "player/library_check.h"
#include "player/quote.h"

namespace tp::player {
namespace {

// Space from the view's edges to the text's boxes.
constexpr int kMargin = 4;

bool AnyDecodes(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        if (SniffFile(file).readable && Decodes(file)) return true;
    }
    return false;
}

}  // namespace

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

bool PrepareShownModuleDir(const std::string& images, PrivateModuleDir* dir,
                           std::string* fellBackFrom, bool flat) {
    fellBackFrom->clear();
    std::string pictures, error;
    if (!ChoosePictures(images, &pictures, &error)) {
        std::fprintf(stderr, "tidepool: %s\n", error.c_str());
        return false;
    }
    const std::string bundled = BundledPictures();
    if (!images.empty() && !AnyPictureShows(pictures, flat)) {
        const std::string shown = QuoteName(pictures);
        std::fprintf(stderr,
                     "tidepool: warning: no picture in %s can be shown, so the bundled pictures "
                     "are shown instead; tidepool --check %s says why\n",
                     shown.c_str(), shown.c_str());
        *fellBackFrom = pictures;
        pictures = bundled;
    }
    if (!dir->Make(pictures, &error)) {
        std::fprintf(stderr, "tidepool: %s\n", error.c_str());
        return false;
    }
    // The bundled pictures themselves, damaged or missing, are still named.
    if (!fellBackFrom->empty() || images.empty()) WarnWhenNothingDecodes(pictures, stderr, flat);
    return true;
}

std::vector<std::string> FallbackNote(const std::string& folder) {
    const std::string shown = FaceText(QuoteName(folder));
    return {"No picture in " + shown + " can be shown:",
            "these are the pictures that come with Tidepool.",
            "To learn why: tidepool --check " + shown};
}

void LayOutOverlay(const std::string* fps, std::span<const std::string> note, int viewWidth,
                   int viewHeight, std::vector<TextRect>* rects) {
    rects->clear();
    const int scale = TextScaleFor(viewHeight);
    if (fps != nullptr) LayOutText({fps, 1}, kMargin, kMargin, scale, rects);
    if (note.empty()) return;
    // Smaller, down to one pixel a dot, where a long folder name needs it.
    int noteScale = scale;
    while (noteScale > 1 && TextWidth(note, noteScale) > viewWidth - 2 * kMargin) --noteScale;
    LayOutText(note, kMargin, viewHeight - kMargin - TextHeight(note.size(), noteScale), noteScale,
               rects);
}

}  // namespace tp::player
