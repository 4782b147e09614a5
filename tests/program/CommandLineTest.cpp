// The command line of both programs: --help and --version on standard output
// with plain LF line ends, any other argument named on standard error with
// status 2, and in every case nothing read from standard input and nothing
// else written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace velta::test {
namespace {

struct Program {
  const char* name;
  const char* binary;
};
const Program kPrograms[] = {{"velta", VELTA_BINARY}, {"velta-eval", VELTA_EVAL_BINARY}};

// Input that each program would answer at once, were it read.
const char kInput[] = "100\n";

ProcessResult RunWith(const Program& program, const TempDir& dir,
                      const std::vector<std::string>& arguments) {
  return RunProcess(program.binary, kInput, dir.Path(), {}, arguments);
}

void ExpectNothingElseDone(const TempDir& dir) {
  EXPECT_FALSE(std::filesystem::exists(dir.File("velta.txt")));
}

TEST(CommandLine, VersionIsOneLine) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    TempDir dir;
    const ProcessResult run = RunWith(program, dir, {"--version"});
    EXPECT_EQ(run.out, std::string(program.name) + " 1.2a\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    ExpectNothingElseDone(dir);
  }
}

TEST(CommandLine, HelpTellsUsageStatusesAndManualPage) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    TempDir dir;
    const ProcessResult run = RunWith(program, dir, {"--help"});
    EXPECT_EQ(run.out.rfind("Usage: " + std::string(program.name) + " [--help | --version]\n", 0), 0u)
        << run.out;
    EXPECT_NE(run.out.find("Exit status:"), std::string::npos);
    EXPECT_NE(run.out.find("man " + std::string(program.name) + "\n"), std::string::npos);
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << "plain LF line ends";
    EXPECT_EQ(run.out.find(kInput), std::string::npos) << "standard input was read";
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    ExpectNothingElseDone(dir);
  }
}

TEST(CommandLine, UnknownArgumentIsNamedWithStatus2) {
  struct Case {
    std::vector<std::string> arguments;
    const char* named;
  };
  const Case cases[] = {
      {{"-v"}, "-v"},
      {{"-h"}, "-h"},
      {{"foo"}, "foo"},
      {{"--versions"}, "--versions"},
      {{""}, ""},
      // After a first "--" every argument is an operand, and there are none.
      {{"--", "--help"}, "--help"},
      {{"--", "--"}, "--"},
      {{"--", "-x", "--version"}, "-x"},
      // Elsewhere "--" is an argument like any other.
      {{"--help", "--"}, "--"},
      {{"24"}, "24"},
      // Known arguments do not excuse an unknown one, before or after them.
      {{"--help", "foo"}, "foo"},
      {{"--version", "--help", "-x"}, "-x"},
  };
  for (const Program& program : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program.name) + " '" + c.named + "'");
      TempDir dir;
      const ProcessResult run = RunWith(program, dir, c.arguments);
      const std::string name = program.name;
      EXPECT_EQ(run.err, name + ": unknown argument '" + c.named + "' (try '" + name + " --help')\n");
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.exitStatus, 2);
      ExpectNothingElseDone(dir);
    }
  }
}

// A lone "--" ends the options before there are any: the run is the one
// without arguments.
TEST(CommandLine, EndOfOptionsAloneChangesNothing) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    TempDir plainDir, endedDir;
    const ProcessResult plain = RunWith(program, plainDir, {});
    const ProcessResult ended = RunWith(program, endedDir, {"--"});
    EXPECT_EQ(ended.exitStatus, 0);
    EXPECT_EQ(ended.out, plain.out);
    EXPECT_EQ(ended.err, "");
    EXPECT_FALSE(ended.out.empty());
  }
}

TEST(CommandLine, FirstKnownArgumentDecides) {
  TempDir dir;
  EXPECT_EQ(RunWith(kPrograms[0], dir, {"--version", "--help"}).out, "velta 1.2a\n");
  EXPECT_EQ(RunWith(kPrograms[1], dir, {"--help", "--version"}).out.rfind("Usage: velta-eval", 0), 0u);
}

}  // namespace
}  // namespace velta::test
