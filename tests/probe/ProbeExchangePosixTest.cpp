// velta-eval on an input that comes a line at a time, as a coprocess's does:
// each answer is out before the probe waits for the next line. And an input
// that cannot be read: the run fails and says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace velta::test {
namespace {

// What came on `fd` until `expected` is whole, or 10 seconds have passed.
std::string ReadUntil(int fd, const std::string& expected) {
  std::string got;
  while (got.size() < expected.size()) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 10'000) <= 0) break;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(ProbeExchange, AnswersEachLineBeforeTheNextComes) {
  struct Exchange {
    const char* line;
    const char* answer;
  };
  const Exchange exchanges[] = {
      {"4+4\n", "4020000000000000 0\n"},
      {"(4/(4-4))+4\r\n", "4010000000000000 11\n"},
      // Two lines at once, then one in two pieces.
      {"4*4\nnot(4)\n", "4030000000000000 0\nc014000000000000 0\n"},
      {"4-", ""},
      {"4\n", "0000000000000000 0\n"},
  };
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    ExecProgram(VELTA_EVAL_BINARY);
  }
  close(in[0]);
  close(out[1]);
  // A probe that ended early fails the test, not the test's process.
  const auto previous = signal(SIGPIPE, SIG_IGN);
  for (const Exchange& exchange : exchanges) {
    SCOPED_TRACE(exchange.line);
    const std::string line = exchange.line;
    ASSERT_EQ(write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    EXPECT_EQ(ReadUntil(out[0], exchange.answer), exchange.answer);
  }
  close(in[1]);
  EXPECT_EQ(ReadUntil(out[0], "x"), "") << "nothing more at the end";
  close(out[0]);
  signal(SIGPIPE, previous);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ProbeExchange, UnreadableInputIsAFailedRun) {
  TempDir dir;
  const ChildResult run = RunChild([&] {
    const int directory = open(dir.Path().c_str(), O_RDONLY);
    if (directory < 0) _exit(125);
    dup2(directory, STDIN_FILENO);
    close(directory);
    ExecProgram(VELTA_EVAL_BINARY);
  });
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.err, "velta-eval: cannot read the texts: Is a directory\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.exitStatus, 1);
}

}  // namespace
}  // namespace velta::test
