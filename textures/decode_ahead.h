// The prefetcher: the next picture decoded before it is picked, on one
// thread of the module's own, so that a picture change does not stall its
// frame.
//
// Within a run the picks are the only draws after the start's, so the
// picture the next pick will take is known from a look at the generator:
// the picture source names it, and the prefetcher is handed its path. The
// worker decodes it into a texture it keeps; the loader takes that texture
// when it asks for the same path and the file is unchanged since, and
// decodes on the host's thread otherwise. Either way the slot gets the same
// bytes. Builds or platforms that cannot look ahead (no peekRandom) never
// start the worker.
#pragma once

#include <cstdint>

#include "tidepool/device.h"
#include "tidepool/platform.h"

namespace tp {

// On unless TIDEPOOL_DECODE_AHEAD turned it off when the library was loaded
// (tidepool/decode_ahead_setting.h).
bool DecodeAheadEnabled();
void SetDecodeAheadEnabled(bool enabled);  // tests and benchmarks
// Tests: runs on the worker before each of its decodes, inside the decode,
// as a decode that nothing interrupts would be; null for none.
void SetDecodeAheadHook(void (*hook)(const char* path));

// What the worker has done since the core was loaded, for tests.
struct DecodeAheadCounts {
    uint32_t requests = 0;  // predictions handed to the worker
    uint32_t used = 0;      // picks served from the prefetch
    uint32_t dropped = 0;   // picks decoded on the host's thread instead
};

// A core's decode ahead, as its host's thread holds it. The worker's record
// is its own allocation: a worker that Stop leaves inside a decode takes it
// over and frees it, so the core never waits for it.
struct DecodeWorker;
struct DecodeAhead {
    DecodeWorker* run = nullptr;  // this run's record (kept after a clean Stop, for the next)
    DecodeAheadCounts counts;
};

// A start: the worker, when `platform` can look ahead, for N x N pictures.
void StartDecodeAhead(DecodeAhead& ahead, const Platform& platform, int32_t size);
// Stop and a new start: cancels the decode in flight and joins the worker,
// waiting 30 ms at most; a worker inside a stretch that cannot be
// cancelled (a loader's set-up of a huge picture) is left to finish it on
// a record of its own, which it frees; nothing waits for it.
void StopDecodeAhead(DecodeAhead& ahead);
// Unload: as Stop, then frees the record. Never waits for a worker still
// finishing.
void EndDecodeAhead(DecodeAhead& ahead);

// The loader's question: the picture decoded ahead for `path` (with every
// format the library shows when `libraryFormats`, cut to `cropAspect`),
// waited for while it is still being decoded. It knows nothing of picks or
// slots: one path, one decoded picture, or none.
enum class Prefetched : uint8_t {
    Hit,   // *picture is its texture, the caller's to release (null: the file
           // does not decode); the worker has been handed `next`
    Miss,  // none for this path, or the file has changed since: the caller
           // decodes it, then hands over `next` (PrefetchPicture), so that
           // the worker does not decode beside it
    None,  // no worker: the caller decodes every picture
};
Prefetched TakePrefetched(DecodeAhead& ahead, const char* path, bool libraryFormats,
                          float cropAspect, const char* next, Texture** picture);
// Hands the worker a path to decode ahead (after a miss, at a start, after
// a picture tried at once); nothing when it does not run.
void PrefetchPicture(DecodeAhead& ahead, const char* path, bool libraryFormats, float cropAspect);

// True while the picture the next pick is predicted to take is still being
// decoded ahead: a pick now would wait for it. Hosts that must not stall a
// frame keep the picture on show until this turns false.
bool DecodeAheadPickPending(const DecodeAhead& ahead);

DecodeAheadCounts GetDecodeAheadCounts(const DecodeAhead& ahead);
bool DecodeAheadRunning(const DecodeAhead& ahead);
// True while the worker is decoding (tests that stop it mid-decode).
bool DecodeAheadBusy(const DecodeAhead& ahead);
// True when the worker has nothing left to do (or is not running).
bool DecodeAheadSettled(const DecodeAhead& ahead);
// True while a worker thread of any core exists: a run's, or a stopped one
// finishing a stretch on its own (tests and benchmarks).
bool DecodeAheadThreadAlive();

}  // namespace tp
