// The frame's worker threads.
#include "shell/frame_pool.h"

#include <algorithm>

namespace tp {
namespace {

// Fork: the child has none of the parent's workers. Every pool that has
// some (one per session with workers) is on this list for the handlers.
FramePool* gLivePools = nullptr;
// Guards the list and its links. Where both are held, it is taken before a pool's own mutex.
Mutex gPoolsMutex;

// Holds every lock across the fork, so the child does not copy a list or pool in the middle of a
// change.
void BeforeFork() {
    LockMutex(&gPoolsMutex);
    for (FramePool* pool = gLivePools; pool != nullptr; pool = pool->nextLive)
        LockMutex(&pool->mutex);
}
void AfterForkInParent() {
    for (FramePool* pool = gLivePools; pool != nullptr; pool = pool->nextLive)
        UnlockMutex(&pool->mutex);
    UnlockMutex(&gPoolsMutex);
}
// The locks are made anew, not unlocked, since the threads that might wait on them do not exist
// here. With workers at 0, ComposeOnPool draws alone and StopFramePool has nothing to join.
void AfterForkInChild() {
    for (FramePool* pool = gLivePools; pool != nullptr;) {
        FramePool* next = pool->nextLive;
        ResetInChild(&pool->mutex);
        ResetInChild(&pool->wake);
        ResetInChild(&pool->done);
        pool->workers = 0;
        pool->inFrame = 0;
        pool->nextLive = nullptr;
        pool = next;
    }
    gLivePools = nullptr;
    ResetInChild(&gPoolsMutex);
}

// Adding a pool twice or removing one that is not listed changes nothing.
void Track(FramePool* pool, bool on) {
    MutexLock lock(&gPoolsMutex);
    FramePool** link = &gLivePools;
    while (*link != nullptr && *link != pool) link = &(*link)->nextLive;
    if (on && *link == nullptr) {
        pool->nextLive = gLivePools;
        gLivePools = pool;
    } else if (!on && *link == pool) {
        *link = pool->nextLive;
        pool->nextLive = nullptr;
    }
}

void DrawBlocks(FramePool& pool, const FrameBlocks& blocks) {
    // One block at a time: a block is a few thousand pixels at the sizes
    // that use the pool, so the counter is not contended.
    for (;;) {
        // Each fetch_add hands out a different block. Relaxed order is enough because the pool's
        // mutex publishes the blocks and the reset counter.
        const int b = pool.nextBlock.fetch_add(1, std::memory_order_relaxed);
        if (b >= kFrameBlocks) return;
        ComposeBlocks(blocks, b, b + 1);
    }
}

void WorkerMain(void* arg) {
    FramePool& pool = *static_cast<FramePool*>(arg);
    // Takes over the host's floating-point environment, so a block comes out the same on any
    // thread.
    std::fesetenv(&pool.hostFloatEnv);
    MutexLock lock(&pool.mutex);
    // Not the current generation: a frame may be handed out before this thread first gets the
    // lock. Skipping it would leave inFrame above 0 and the host waiting forever.
    uint64_t seen = pool.startGeneration;
    for (;;) {
        while (!pool.quit && pool.generation == seen) WaitCondition(&pool.wake, &pool.mutex);
        if (pool.quit) return;
        seen = pool.generation;
        const FrameBlocks* blocks = pool.blocks;
        UnlockMutex(&pool.mutex);
        DrawBlocks(pool, *blocks);
        LockMutex(&pool.mutex);
        if (--pool.inFrame == 0) SignalCondition(&pool.done);
    }
}

}  // namespace

// With no request, 1920 x 1080 gives 2073600 / 262144 = 7 threads, or 4 where only four cores are
// usable.
int FrameThreadsFor(int32_t requested, int32_t width, int32_t height) {
    if (requested > 0) return std::min(requested, kMaxFrameThreads);
    const int64_t pixels = int64_t{width} * height;
    if (pixels < kPoolMinPixels) return 1;
    // One thread per kPoolMinPixels at most, and no more than the cores.
    const int64_t useful = pixels / kPoolMinPixels;
    const int cores = std::min(UsableCpuCount(), kMaxFrameThreads);
    return static_cast<int>(std::clamp<int64_t>(useful, 1, cores));
}

void StartFramePool(FramePool& pool, int threads) {
    StopFramePool(pool);
    static const bool forkHandlers = OnFork(BeforeFork, AfterForkInParent, AfterForkInChild);
    if (!forkHandlers || threads <= 1) return;
    std::fegetenv(&pool.hostFloatEnv);
    pool.quit = false;
    pool.inFrame = 0;
    pool.startGeneration = pool.generation;
    Track(&pool, true);
    // One fewer than the threads wanted, as the calling thread draws too.
    const int wanted = std::min(threads, kMaxFrameThreads) - 1;
    while (pool.workers < wanted &&
           StartThread(&pool.thread[pool.workers], WorkerMain, &pool, "tidepool-frame")) {
        ++pool.workers;
    }
    if (pool.workers == 0) Track(&pool, false);
}

void StopFramePool(FramePool& pool) {
    if (pool.workers == 0) return;
    {
        MutexLock lock(&pool.mutex);
        pool.quit = true;
        BroadcastCondition(&pool.wake);
    }
    // Joined with the mutex released, since a waking worker needs it to see quit.
    for (int i = 0; i < pool.workers; ++i) JoinThread(&pool.thread[i]);
    pool.workers = 0;
    Track(&pool, false);
}

void ComposeOnPool(FramePool& pool, const FrameBlocks& blocks) {
    if (pool.workers == 0) {
        ComposeBlocks(blocks, 0, kFrameBlocks);
        return;
    }
    {
        MutexLock lock(&pool.mutex);
        pool.blocks = &blocks;
        pool.nextBlock.store(0, std::memory_order_relaxed);
        // Counts every worker, even one that will find no block left, so that none is still on the
        // counter when the next frame resets it.
        pool.inFrame = pool.workers;
        ++pool.generation;
        BroadcastCondition(&pool.wake);
    }
    DrawBlocks(pool, blocks);
    // The workers read the caller's blocks through a pointer, so this must not return before the
    // last one has left.
    MutexLock lock(&pool.mutex);
    while (pool.inFrame > 0) WaitCondition(&pool.done, &pool.mutex);
}

}  // namespace tp
