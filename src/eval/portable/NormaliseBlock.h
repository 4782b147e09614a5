#pragma once
// The normalisation step for one 16-byte block, in plain C++ (every build but
// x86-64); it gives the same bytes as the SSE2 step.

namespace velta {

// Upper-cases a to z in the 16 bytes at block and returns true; a block that
// holds a space is left as it is, and false returned.
inline bool NormaliseBlock(char* block) {
  for (int i = 0; i < 16; ++i) {
    if (block[i] == ' ') return false;
  }
  for (int i = 0; i < 16; ++i) {
    if (block[i] >= 'a' && block[i] <= 'z') block[i] = static_cast<char>(block[i] - 32);
  }
  return true;
}

}  // namespace velta
