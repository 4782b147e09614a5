/*
 * Keeps the host's first answer in a function-local static for later calls.
 */
#include "runtime/console/HostWasm.h"

namespace velta {

bool OnPage() {
  static const bool onPage = velta_host_page() != 0;
  return onPage;
}

}  // namespace velta
