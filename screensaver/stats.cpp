/*
 * Collects a run's timings and facts in a SaverStats and turns them into text. ReserveStats has to
 * come first, because NoteFrame and NotePresent take each vector's capacity as its limit and drop
 * samples once it is reached. FormatStats changes nothing in the stats, so it can be called in
 * mid-run as well as at the end.
 */
#include "screensaver/stats.h"

#include <algorithm>
#include <cstdio>

#include "host/frame_times.h"

namespace tp::saver {
namespace {

void Line(std::string* out, const char* name, const std::string& value) {
    out->append(name).append(" ").append(value).append("\n");
}

std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", value);
    return text;
}

// The count, then nearest-rank median and 95th percentile, and the maximum.
void Summary(std::string* out, const char* name, const std::vector<float>& values) {
    // With no samples the line is just the name and 0, since there is no maximum or rank to take
    // from an empty vector.
    std::string text = std::to_string(values.size());
    if (!values.empty()) {
        const double max = *std::max_element(values.begin(), values.end());
        text += " median " + Number(host::NearestRank(values, 0.5)) + " p95 " +
                Number(host::NearestRank(values, 0.95)) + " max " + Number(max);
    }
    Line(out, name, text);
}

}  // namespace

// A copy of the stats need not keep this capacity, so frames should be noted in the object that
// was reserved.
void ReserveStats(SaverStats* stats) {
    stats->renderMs.reserve(kStatsFrames);
    stats->intervalMs.reserve(kStatsFrames);
    stats->presentMs.reserve(kStatsFrames);
    stats->othersPresentMs.reserve(kStatsFrames);
}

void NotePresent(SaverStats* stats, float mainMs, float othersMs) {
    // Checked before the push so that the vector never reallocates during a frame. Each vector is
    // checked on its own, as reserve may give one more room than another.
    if (stats->presentMs.size() < stats->presentMs.capacity()) stats->presentMs.push_back(mainMs);
    if (stats->othersPresentMs.size() < stats->othersPresentMs.capacity())
        stats->othersPresentMs.push_back(othersMs);
}

// Not capped like the frame times: each call allocates. The order of calls is the order of the
// monitor lines.
void NoteMonitor(SaverStats* stats, int left, int top, int right, int bottom) {
    stats->monitors.push_back(std::to_string(left) + " " + std::to_string(top) + " " +
                              std::to_string(right) + " " + std::to_string(bottom));
}

void NoteFrame(SaverStats* stats, float renderMs, float intervalMs) {
    if (stats->renderMs.size() < stats->renderMs.capacity()) stats->renderMs.push_back(renderMs);
    // An interval of zero or less is not a sample, so interval_ms can have a lower count than
    // render_ms.
    if (intervalMs > 0 && stats->intervalMs.size() < stats->intervalMs.capacity())
        stats->intervalMs.push_back(intervalMs);
}

// Settings are printed under their registry value names, so a line can be matched to the value it
// came from. The lines keep a fixed order, and only note and frame are left out when empty; other
// fields appear even when unset, so an end latency never measured prints as -1.000.
std::string FormatStats(const SaverStats& stats) {
    std::string out;
    const SaverSettings& s = stats.settings;
    Line(&out, "mode", stats.mode);
    Line(&out, "folder", s.folder.empty() ? "(Pictures)" : s.folder);
    Line(&out, kPictureTime.name, std::to_string(s.pictureTimeMs));
    Line(&out, kFadeTime.name, std::to_string(s.fadeTimeMs));
    Line(&out, kTrails.name, std::to_string(s.trails));
    Line(&out, kSpeed.name, std::to_string(s.speedPercent));
    Line(&out, kKeepProportions.name, std::to_string(s.keepProportions));
    Line(&out, kDetailValue, DetailName(s.detail));
    Line(&out, "pictures", stats.pictures);
    Line(&out, "fallback", stats.fallback ? "yes" : "no");
    if (!stats.note.empty()) Line(&out, "note", stats.note);
    Line(&out, "entries", std::to_string(stats.entries));
    Line(&out, "shown", std::to_string(stats.shown));
    Line(&out, "walk_ms", Number(stats.walkMs));
    Line(&out, "focus", stats.focus);
    Line(&out, "pacing", stats.pacing);
    Line(&out, "start_ms", Number(stats.startMs));
    Summary(&out, "render_ms", stats.renderMs);
    Summary(&out, "interval_ms", stats.intervalMs);
    Line(&out, "present", stats.present);
    Line(&out, "device", stats.device);
    if (!stats.frame.empty()) Line(&out, "frame", stats.frame);
    Line(&out, "dpi_awareness", stats.dpiAwareness);
    // The count comes first, then one line per monitor, all with the same name.
    Line(&out, "monitors", std::to_string(stats.monitors.size()));
    for (const std::string& m : stats.monitors) Line(&out, "monitor", m);
    Summary(&out, "present_ms", stats.presentMs);
    Summary(&out, "others_present_ms", stats.othersPresentMs);
    Line(&out, "end", stats.endReason);
    Line(&out, "end_latency_ms", Number(stats.endLatencyMs));
    Line(&out, "stop_ms", Number(stats.stopMs));
    Line(&out, "unload_ms", Number(stats.unloadMs));
    Line(&out, "exit", stats.exit);
    return out;
}

}  // namespace tp::saver
