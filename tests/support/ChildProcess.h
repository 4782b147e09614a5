#pragma once
// A forked child with pipes for its standard streams, for runs that need more
// than RunProcess gives: lowered limits, dropped privileges, a closed stream, a
// reader that goes away, or the program's own code called in-process.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "TestSupport.h"  // ExecProgram, to start the built program in the child

namespace velta::test {

struct ChildResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // exit code, or 128 + signal
  int termSignal = 0;  // the signal that ended the child; 0 when it exited
  bool timedOut = false;
};

struct ChildOptions {
  std::string input;  // bytes for standard input; the pipe closes after them
  // Close our end of the child's standard output once this many bytes have come.
  // The input is held back until then, so the child meets the closed pipe on its
  // next write whatever the timing.
  std::optional<std::size_t> closeOutputAfter;
  int timeoutSeconds = 120;  // then the child is killed and timedOut set
};

inline ChildOptions WithInput(std::string input) {
  ChildOptions options;
  options.input = std::move(input);
  return options;
}

// A descriptor to read the bytes from, after which a read fails with
// ECONNRESET, at once and without waiting: a stream socket whose peer went
// away with bytes of its own left unread.
inline int ReadEndFailingAfter(const std::string& bytes) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return -1;
  const bool sent = write(ends[0], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                    write(ends[1], "x", 1) == 1;
  close(ends[0]);
  if (!sent) {
    close(ends[1]);
    return -1;
  }
  return ends[1];
}

// Runs body in a forked child whose fds 0, 1 and 2 are pipes; a body that
// returns ends the child with status 0. SIGPIPE is back at its default in the
// child.
inline ChildResult RunChild(const std::function<void()>& body, const ChildOptions& options = {}) {
  ChildResult result;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return result;

  // A child that ends early must not take us down with SIGPIPE on its stdin.
  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);

  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    body();
    _exit(0);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  std::size_t sent = 0;
  bool inOpen = true, outOpen = true, errOpen = true;
  bool holdInput = options.closeOutputAfter.has_value();
  auto closeOutput = [&] {
    close(out[0]);
    outOpen = false;
    holdInput = false;
  };
  if (options.closeOutputAfter == std::size_t{0}) closeOutput();
  if (options.input.empty() && !holdInput) {
    close(in[1]);
    inOpen = false;
  }

  while (outOpen || errOpen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    nfds_t n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (inOpen && !holdInput) fds[n++] = {in[1], POLLOUT, 0};
    const int ready = poll(fds, n, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        const ssize_t w = write(in[1], options.input.data() + sent, options.input.size() - sent);
        if (w > 0) sent += static_cast<std::size_t>(w);
        if (w < 0 || sent == options.input.size()) {
          close(in[1]);
          inOpen = false;
        }
        continue;
      }
      const bool isOut = outOpen && fds[i].fd == out[0];
      char buffer[65536];
      const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      if (r <= 0) {
        close(fds[i].fd);
        (isOut ? outOpen : errOpen) = false;
        continue;
      }
      (isOut ? result.out : result.err).append(buffer, static_cast<std::size_t>(r));
      if (isOut && options.closeOutputAfter && result.out.size() >= *options.closeOutputAfter) {
        closeOutput();
      }
    }
  }
  if (outOpen) close(out[0]);
  if (errOpen) close(err[0]);
  if (inOpen) close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  sigaction(SIGPIPE, &previous, nullptr);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace velta::test
