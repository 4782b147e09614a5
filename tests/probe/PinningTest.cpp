// Pins the answer of every candidate of the search: velta-eval's answer lines
// for all 544,000 candidate texts, in the visiting order, are hashed per block
// of 1,000 and compared with the digests recorded from the reference build, so
// that a build for another machine or compiler that answers one candidate
// differently fails here and names the block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Sha256.h"
#include "TestSupport.h"
#include "search/CandidateGenerator.h"

namespace velta::test {
namespace {

TEST(Sha256Test, KnownVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 60));
    Sha256 whole;
    whole.Add(c.message);
    EXPECT_EQ(whole.HexDigest(), c.digest);
    // Pieces that straddle the 64-byte blocks give the same digest, and a
    // digest starts the next one afresh.
    Sha256 pieces;
    pieces.Add("x");
    pieces.HexDigest();
    for (std::size_t at = 0; at < c.message.size(); at += 37) pieces.Add(c.message.substr(at, 37));
    EXPECT_EQ(pieces.HexDigest(), c.digest);
  }
}

constexpr int kBlockSize = 1000;
constexpr int kBlocksPerSet = kCandidatesPerSet / kBlockSize;
static_assert(kCandidatesPerSet % kBlockSize == 0, "blocks never span two solution sets");

constexpr const char* kFixture = "candidate-answers.sha256";
constexpr const char* kFixtureHeader =
    "# SHA-256 of velta-eval's answer lines (16 hex digits, a blank, evalError, LF)\n"
    "# for the 544,000 candidate texts in the visiting order, one digest per block\n"
    "# of 1,000 candidates: solution set, positions within the set, digest.\n"
    "# Recorded once from the x86-64 reference build (commit 7192b6d), whose\n"
    "# answers are the correctly rounded ones; every build must reproduce them.\n"
    "# Never record them again from a build that changed an answer. To record:\n"
    "#   VELTA_RECORD_PINNING=tests/fixtures/candidate-answers.sha256 \\\n"
    "#     ./build/tests/probe_tests --gtest_filter='Pinning.*'\n";

struct Block {
  int set;
  int first;  // positions within the set, 1-based
  int last;
  std::string digest;
};

std::string Name(const Block& block) {
  std::ostringstream name;
  name << "set " << block.set << ", positions " << block.first << "-" << block.last;
  return name.str();
}

std::vector<Block> RecordedBlocks() {
  std::istringstream in(Fixture(kFixture));
  std::vector<Block> blocks;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Block block{};
    char dash = 0;
    fields >> block.set >> block.first >> dash >> block.last >> block.digest;
    blocks.push_back(block);
  }
  return blocks;
}

TEST(Pinning, EveryCandidateAnswersAsTheReferenceBuild) {
  const std::vector<std::string> texts = CandidateTexts();
  std::string input;
  for (const std::string& text : texts) input += text + "\n";
  const ProcessResult run = RunProcess(VELTA_EVAL_BINARY, input);
  ASSERT_EQ(run.exitStatus, 0) << run.err;

  std::vector<std::string> answers;
  std::istringstream out(run.out);
  for (std::string line; std::getline(out, line);) answers.push_back(line + "\n");
  ASSERT_EQ(answers.size(), texts.size());

  std::vector<Block> computed;
  for (std::size_t start = 0; start < answers.size(); start += kBlockSize) {
    Sha256 digest;
    for (std::size_t i = start; i < start + kBlockSize; ++i) digest.Add(answers[i]);
    const int index = static_cast<int>(start / kBlockSize);
    const int first = index % kBlocksPerSet * kBlockSize + 1;
    computed.push_back({index / kBlocksPerSet + 1, first, first + kBlockSize - 1, digest.HexDigest()});
  }

  if (const char* path = std::getenv("VELTA_RECORD_PINNING")) {
    std::ofstream record(path, std::ios::binary | std::ios::trunc);
    record << kFixtureHeader;
    for (const Block& block : computed) {
      record << block.set << " " << block.first << "-" << block.last << " " << block.digest << "\n";
    }
    ASSERT_TRUE(record.good()) << "cannot write " << path;
    std::cout << "recorded " << computed.size() << " digests in " << path << "\n";
    return;
  }

  const std::vector<Block> recorded = RecordedBlocks();
  ASSERT_EQ(recorded.size(), computed.size()) << "the fixture " << kFixture << " is incomplete";
  // Every block that differs is named; the new lines of the first few are shown
  // in full, with each candidate's position and text.
  constexpr int kBlocksShown = 3;
  int differing = 0;
  for (std::size_t b = 0; b < computed.size(); ++b) {
    const Block& now = computed[b];
    ASSERT_EQ(Name(recorded[b]), Name(now)) << "the fixture's blocks are out of order";
    if (now.digest == recorded[b].digest) continue;
    std::ostringstream lines;
    if (differing < kBlocksShown) {
      for (int i = 0; i < kBlockSize; ++i) {
        const std::size_t at = b * kBlockSize + static_cast<std::size_t>(i);
        lines << "  " << now.first + i << " " << texts[at] << " -> " << answers[at];
      }
    }
    ++differing;
    ADD_FAILURE() << Name(now) << ": digest " << now.digest << ", recorded " << recorded[b].digest
                  << (lines.str().empty() ? "" : "; its answers now:\n") << lines.str();
  }
  EXPECT_EQ(differing, 0) << "of " << computed.size() << " blocks differ";
}

}  // namespace
}  // namespace velta::test
