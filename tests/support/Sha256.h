#pragma once
// SHA-256 of a byte stream, for digests that pin long outputs in small fixtures.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velta::test {

class Sha256 {
 public:
  Sha256();
  void Add(std::string_view bytes);
  // The digest of everything added, in 64 lower-case hex digits; the object
  // starts afresh afterwards.
  std::string HexDigest();

 private:
  void Block(const unsigned char* block);

  std::array<std::uint32_t, 8> state_;
  unsigned char pending_[64];
  std::size_t pendingLength_ = 0;
  std::uint64_t totalLength_ = 0;
};

}  // namespace velta::test
