#pragma once
// The scanner's normalisation step for one 16-byte block: in SSE2 on x86-64,
// in plain C++ elsewhere. Both give the same bytes.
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
  const __m128i lowerA = _mm_set1_epi8('a' - 1);
  const __m128i lowerZ = _mm_set1_epi8('z' + 1);
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)) != 0) return false;
  // Signed compares: bytes from 128 up are negative and never lower case.
  const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(bytes, lowerA), _mm_cmplt_epi8(bytes, lowerZ));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(block),
                   _mm_xor_si128(bytes, _mm_and_si128(lower, caseBit)));
  return true;
}

inline bool NormaliseBlock(char* block) { return NormaliseBlockSse2(block); }
#else
inline bool NormaliseBlock(char* block) { return NormaliseBlockPlain(block); }
#endif

}  // namespace velta
