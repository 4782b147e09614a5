#pragma once
#include <cstdint>

namespace velta::bench {

// Heap allocations made by the whole process so far: every call of malloc,
// calloc, realloc and of the global operator new, whoever makes it.
std::uint64_t AllocationCount();

}  // namespace velta::bench
