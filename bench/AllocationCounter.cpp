// Counting replacements of the allocation entry points for this binary. malloc,
// calloc and realloc are interposed over the C library's (which routes its own
// internal calls through them too) and forward to its exported implementations;
// operator new goes to the same heap directly, so each allocation counts once.
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<std::uint64_t> allocationCount{0};

void CountOne() { allocationCount.fetch_add(1, std::memory_order_relaxed); }

void* NewBlock(std::size_t size) {
  CountOne();
  if (void* block = __libc_malloc(size)) return block;
  throw std::bad_alloc();
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment) {
  CountOne();
  if (void* block = __libc_memalign(static_cast<std::size_t>(alignment), size)) return block;
  throw std::bad_alloc();
}

}  // namespace

namespace velta::bench {
std::uint64_t AllocationCount() { return allocationCount.load(std::memory_order_relaxed); }
}  // namespace velta::bench

extern "C" {
void* malloc(std::size_t size) noexcept {
  CountOne();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  CountOne();
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) noexcept {
  CountOne();
  return __libc_realloc(block, size);
}
void free(void* block) noexcept { __libc_free(block); }
}

void* operator new(std::size_t size) { return NewBlock(size); }
void* operator new[](std::size_t size) { return NewBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  CountOne();
  return __libc_malloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  CountOne();
  return __libc_malloc(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) { return NewAlignedBlock(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return NewAlignedBlock(size, alignment);
}

void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
