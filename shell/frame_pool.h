// The workers that share out a frame's blocks with the host's thread. They
// start with a run and are joined by Stop; between frames they sleep on a
// condition. A frame hands them the blocks through one counter, so no frame
// allocates or creates anything, and the blocks are the same whichever
// thread draws them: the bytes do not depend on the thread count.
#pragma once

#include <atomic>
#include <cfenv>
#include <cstdint>

#include "platform/thread.h"
#include "warper/compose.h"

namespace tp {

inline constexpr int kMaxFrameThreads = 64;  // the host's thread included

// Frames smaller than this draw on one thread: below it, waking the workers
// costs more than they save (measured; bench/README.md).
inline constexpr int64_t kPoolMinPixels = int64_t{512} * 512;

struct FramePool {
    Mutex mutex;
    Condition wake;  // a frame's blocks are ready, or quit
    Condition done;  // the last worker has left the frame
    Thread thread[kMaxFrameThreads - 1];
    int workers = 0;               // started and not joined (host's thread only)
    uint64_t generation = 0;       // advanced by every frame handed out (under the mutex)
    uint64_t startGeneration = 0;  // where the workers started count from
    int inFrame = 0;               // workers still drawing this frame (under the mutex)
    bool quit = false;
    const FrameBlocks* blocks = nullptr;  // this frame's, while inFrame > 0
    std::atomic<int> nextBlock{0};
    fenv_t hostFloatEnv{};
    FramePool* nextLive = nullptr;  // the pools with workers, for the fork handlers
};

// The thread count a frame of width x height uses when the host asks for
// `requested` (0: what the frame can use, capped by the usable cores).
int FrameThreadsFor(int32_t requested, int32_t width, int32_t height);

// Starts threads - 1 workers (none for 1); fewer when the system gives
// fewer. Stops any running first.
void StartFramePool(FramePool& pool, int threads);
// Wakes and joins every worker; they are asleep between frames, so this
// takes as long as a thread's wake-up.
void StopFramePool(FramePool& pool);
// The frame's blocks on the workers and the calling thread; returns when
// every block is drawn. Without workers (none started, or in a child forked
// mid-session) the calling thread draws them all.
void ComposeOnPool(FramePool& pool, const FrameBlocks& blocks);

}  // namespace tp
