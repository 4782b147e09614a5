#pragma once

namespace velta::test {

// From this call on, in this process, every allocation through operator new
// fails as it does with no memory left: the new-handler is called, and without
// one the process ends in std::terminate, since std::bad_alloc could not be
// allocated either. For forked children only.
void FailEveryAllocation();

}  // namespace velta::test
