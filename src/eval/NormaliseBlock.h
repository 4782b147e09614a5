#pragma once
// The scanner's normalisation, and its step for one 16-byte block: in SSE2 on
// x86-64, in plain C++ elsewhere. Both steps give the same bytes.
#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace velta {

// Upper-cases a to z in the 16 bytes at block and returns true; a block that
// holds a space is left as it is, and false returned.
inline bool NormaliseBlockPlain(char* block) {
  for (int i = 0; i < 16; ++i) {
    if (block[i] == ' ') return false;
  }
  for (int i = 0; i < 16; ++i) {
    if (block[i] >= 'a' && block[i] <= 'z') block[i] = static_cast<char>(block[i] - 32);
  }
  return true;
}

#if defined(__x86_64__) || defined(_M_X64)
inline bool NormaliseBlockSse2(char* block) {
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)) != 0) return false;
  // a to z moved to the bottom of the signed bytes, -128 to -103, so that one
  // signed compare finds them.
  const __m128i shifted = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(-128 - 'a')));
  const __m128i lower = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + 26)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(block),
                   _mm_xor_si128(bytes, _mm_and_si128(lower, caseBit)));
  return true;
}

inline bool NormaliseBlock(char* block) { return NormaliseBlockSse2(block); }
#else
inline bool NormaliseBlock(char* block) { return NormaliseBlockPlain(block); }
#endif

// Upper-cases a to z and removes every space, in place, 16 bytes at a time
// while no space comes; from the block that holds one, byte by byte. The blocks
// may reach past the end of the text, into bytes that no scan reads.
inline int Normalise(char* text, int length) {
  int i = 0;
  for (; i < length; i += 16) {
    if (!NormaliseBlock(text + i)) break;
  }
  if (i >= length) return length;
  int kept = i;
  for (; i < length; ++i) {
    char c = text[i];
    if (c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    text[kept++] = c;
  }
  return kept;
}

}  // namespace velta
