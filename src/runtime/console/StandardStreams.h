#pragma once
#include <cstddef>

namespace velta {

// The standard streams by number, as the platform's descriptors count them.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Bytes from a standard stream exactly as they come, no line end translated:
// the count read, 0 at end of input, or -1 with errno set; EINTR means that a
// break interrupted the read, so the caller looks at the break before reading on.
std::ptrdiff_t ReadStandardStream(int stream, char* buffer, std::size_t size);

// True when a read of the stream would wait for bytes to come: a terminal, a
// pipe or a socket with nothing in it yet. A file, the end of input and a
// failing stream do not wait.
bool StandardStreamWouldWait(int stream);

// Writes every byte to a standard stream, untranslated; false, with errno set,
// when the device refuses them.
bool WriteStandardStream(int stream, const char* data, std::size_t size);

}  // namespace velta
