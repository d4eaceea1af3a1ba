// glibc allows the C allocator to be replaced by the program; these forward
// to its own entry points and count on the way. Not under a sanitizer,
// whose runtime replaces the allocator itself (alloc_counter.h).
#include "tests/reliability/alloc_counter.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

extern "C" {
// The replacements below must call these names, since calling malloc from inside malloc would
// recurse without end.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// Only the arming thread's allocations count: the module's decode-ahead
// worker allocates for its decodes, off the host's thread.
std::atomic<bool> gArmed{false};
pthread_t gArmedThread;
// Raised only on the arming thread, so it needs no atomic as long as that same thread also
// disarms.
size_t gCount = 0;

// Must not allocate: an allocation here would come back through malloc into this function.
inline void Note() {
    if (gArmed.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), gArmedThread))
        ++gCount;
}

}  // namespace

namespace tp::test {

// The flag goes up last, once the count and the thread are set. Arming again restarts the count at
// zero, so armed stretches cannot nest.
void ArmAllocationCounter() {
    gCount = 0;
    gArmedThread = pthread_self();
    gArmed = true;
}

size_t DisarmAllocationCounter() {
    gArmed = false;
    return gCount;
}

}  // namespace tp::test

#if !TIDEPOOL_UNDER_SANITIZER

namespace {

// Calls __libc_malloc rather than malloc, or one new would count twice. A zero size becomes 1, so
// null can only mean failure.
void* NewOrThrow(size_t size) {
    Note();
    void* block = __libc_malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* AlignedNewOrThrow(size_t size, std::align_val_t alignment) {
    Note();
    void* block = __libc_memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
    Note();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    Note();
    return __libc_calloc(count, size);
}
// Counts each call once, including one that shrinks a block or grows it in place.
void* realloc(void* block, size_t size) {
    Note();
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    Note();
    // Accepts powers of two no smaller than a pointer: 16 & 15 is 0 and passes, 24 & 23 is 16 and
    // fails. Errors are returned, with *out left untouched, and a rejected call has already been
    // counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}
void free(void* block) {
    __libc_free(block);
}

}  // extern "C"

void* operator new(size_t size) {
    return NewOrThrow(size);
}
void* operator new[](size_t size) {
    return NewOrThrow(size);
}
// Does not go through NewOrThrow, because an exception leaving a noexcept function would end the
// program; failure returns null instead.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    Note();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    Note();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return AlignedNewOrThrow(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return AlignedNewOrThrow(size, alignment);
}
// Frees are not counted. Blocks from __libc_malloc and __libc_memalign both go back through
// __libc_free, so all the delete forms share it.
void operator delete(void* block) noexcept {
    __libc_free(block);
}
void operator delete[](void* block) noexcept {
    __libc_free(block);
}
void operator delete(void* block, size_t) noexcept {
    __libc_free(block);
}
void operator delete[](void* block, size_t) noexcept {
    __libc_free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    __libc_free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    __libc_free(block);
}
// Size and alignment can be ignored, as glibc finds what it needs from the block itself.
void operator delete(void* block, size_t, std::align_val_t) noexcept {
    __libc_free(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
    __libc_free(block);
}

#endif  // !TIDEPOOL_UNDER_SANITIZER
