// The test programs' own operator new: malloc, until FailEveryAllocation.
#include "FailingAllocator.h"

#include <cstdlib>
#include <exception>
#include <new>

namespace velta::test {
namespace {
// Nothing sets this back to false, so the failure lasts as long as the process.
bool failing = false;
}  // namespace

void FailEveryAllocation() { failing = true; }

}  // namespace velta::test

// Tries again whenever the handler returns, so a handler that can free nothing must throw or end
// the program. With no handler, failure terminates.
void* operator new(std::size_t size) {
  for (;;) {
    if (!velta::test::failing) {
      // malloc(0) may return null, which would pass for a failure.
      if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) std::terminate();
    handler();
  }
}

void* operator new[](std::size_t size) { return operator new(size); }
// Blocks come from malloc, so each delete must use free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
