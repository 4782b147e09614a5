#pragma once
// Every byte to a POSIX descriptor, a write that a signal interrupted taken up
// again, each write past the gate of an end that waits: the standard streams'
// write on POSIX, and under WebAssembly's runtime, whose descriptors are POSIX
// ones.
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "runtime/Hold.h"

namespace velta {

// False, with errno set, when the device refuses the bytes.
inline bool WriteDescriptor(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    PassWriteGate(fd);
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace velta
