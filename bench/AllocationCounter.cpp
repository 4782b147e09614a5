// Counting replacements of the allocation entry points for this binary. malloc,
// calloc and realloc are interposed over the C library's (which routes its own
// internal calls through them too) and forward to its exported implementations;
// operator new goes to the same heap directly, so each allocation counts once.
// A sanitizer brings its own allocator: then only operator new is counted, and
// it allocates through the sanitizer's malloc.
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELTA_BENCH_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
// Memory sanitizer is detected only by this branch. The __has_feature test sits in its own nested
// #if because a compiler without that macro could not parse it in the #elif condition.
#define VELTA_BENCH_OWN_ALLOCATOR 1
#endif
#endif

namespace {

// Constant-initialised, so allocations made by other files' static constructors are counted
// correctly before main starts.
std::atomic<std::uint64_t> allocationCount{0};

// Relaxed order is enough because only the total matters and no other data is published through
// it. This runs inside malloc, so it must never allocate, or it would recurse without end.
void CountOne() { allocationCount.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

#ifndef VELTA_BENCH_OWN_ALLOCATOR

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) noexcept {
  CountOne();
  return __libc_malloc(size);
}
// One call adds one whatever the count: calloc(100, 8) raises the total by 1, not by 100. A
// request that fails is counted as well.
void* calloc(std::size_t count, std::size_t size) noexcept {
  CountOne();
  return __libc_calloc(count, size);
}
// Counts even when the block is resized in place, so growing one buffer three times adds 3.
void* realloc(void* block, std::size_t size) noexcept {
  CountOne();
  return __libc_realloc(block, size);
}
void free(void* block) noexcept { __libc_free(block); }
}

namespace {
// Calling malloc here would count the request a second time, since the operator new helpers have
// already called CountOne.
void* RawAllocate(std::size_t size) { return __libc_malloc(size); }
void* RawAllocateAligned(std::size_t size, std::size_t alignment) {
  return __libc_memalign(alignment, size);
}
void RawFree(void* block) { __libc_free(block); }
}  // namespace

#else

namespace {
// A size of 0 becomes 1 because malloc(0) may return null, which NewBlock would report as
// std::bad_alloc, while operator new must return a non-null pointer for an empty request.
void* RawAllocate(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }
void* RawAllocateAligned(std::size_t size, std::size_t alignment) {
  void* block = nullptr;
  // posix_memalign reports failure through its return value, so block is used only when that is 0.
  return ::posix_memalign(&block, alignment, size == 0 ? 1 : size) == 0 ? block : nullptr;
}
void RawFree(void* block) { std::free(block); }
}  // namespace

#endif

namespace {

void* NewBlock(std::size_t size) {
  CountOne();
  if (void* block = RawAllocate(size)) return block;
  throw std::bad_alloc();
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment) {
  CountOne();
  if (void* block = RawAllocateAligned(size, static_cast<std::size_t>(alignment))) return block;
  throw std::bad_alloc();
}

void* NewBlockOrNull(std::size_t size) noexcept {
  CountOne();
  return RawAllocate(size);
}

}  // namespace

namespace velta::bench {
// The total is never reset; callers measure a region by subtracting an earlier reading, so 120
// before and 125 after means 5 allocations.
std::uint64_t AllocationCount() { return allocationCount.load(std::memory_order_relaxed); }
}  // namespace velta::bench

void* operator new(std::size_t size) { return NewBlock(size); }
void* operator new[](std::size_t size) { return NewBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlockOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlockOrNull(size); }
// The library's default nothrow aligned form calls this one, so it is counted too.
void* operator new(std::size_t size, std::align_val_t alignment) {
  return NewAlignedBlock(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return NewAlignedBlock(size, alignment);
}

void operator delete(void* block) noexcept { RawFree(block); }
void operator delete[](void* block) noexcept { RawFree(block); }
void operator delete(void* block, std::size_t) noexcept { RawFree(block); }
void operator delete[](void* block, std::size_t) noexcept { RawFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { RawFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { RawFree(block); }
// The alignment can be ignored because memalign and posix_memalign blocks are both released by the
// ordinary free.
void operator delete(void* block, std::align_val_t) noexcept { RawFree(block); }
void operator delete[](void* block, std::align_val_t) noexcept { RawFree(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { RawFree(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { RawFree(block); }
