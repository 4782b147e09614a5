// The parts of the test support that need no process of their own: scratch
// directories, files and fixtures.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "TestSupport.h"

namespace velta::test {

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // The mask leaves 48 bits, so at most 12 hex digits; with the prefix and the final zero that
    // is 24 of the 32 bytes.
    std::snprintf(name, sizeof name, "velta-test-%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    const std::filesystem::path candidate = base / name;
    std::error_code error;
    // False both when the name is taken and when creation fails; either way another name is tried,
    // up to 100 in all.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.generic_string();
      return;
    }
  }
  throw std::runtime_error("no fresh temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken its own rights on the directory away, and removal needs them. The
  // error_code forms keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps CR LF as it is. A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Fixture(const std::string& name) {
  return ReadFile(std::string(VELTA_FIXTURES) + "/" + name);
}

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      // Text after the last CR LF is a line, but nothing after it is not: "a\r\n\r\nb" gives "a",
      // "" and "b", while "a\r\n" gives just "a".
      if (start < bytes.size()) lines.push_back(bytes.substr(start));
      return lines;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
}

}  // namespace velta::test
