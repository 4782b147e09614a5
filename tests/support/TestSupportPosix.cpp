#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "TestSupport.h"

namespace velta::test {

namespace {
constexpr const char* kEmulator[] = {VELTA_EMULATOR_ARGUMENTS nullptr};
constexpr std::size_t kEmulatorCount = sizeof kEmulator / sizeof kEmulator[0] - 1;
}  // namespace

void ExecProgram(const char* program, const char* argument) {
  // Fixed storage: this runs in a freshly forked child.
  const char* arguments[kEmulatorCount + 3];
  for (std::size_t i = 0; i < kEmulatorCount; ++i) arguments[i] = kEmulator[i];
  arguments[kEmulatorCount] = program;
  arguments[kEmulatorCount + 1] = argument;
  arguments[kEmulatorCount + 2] = nullptr;
  // execvp looks the emulator up on PATH and takes the program's own path as it is.
  execvp(arguments[0], const_cast<char* const*>(arguments));
  _exit(127);
}

std::string WithoutEmulatorReport(std::string output) {
  if (kEmulatorCount == 0) return output;
  const std::size_t at = output.rfind("qemu: uncaught target signal");
  if (at == std::string::npos) return output;
  const std::size_t end = output.find('\n', at);
  output.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  return output;
}

namespace {

// The argument vector of a program of this build, the emulator first.
std::vector<const char*> ProgramArguments(const std::string& program,
                                          const std::vector<std::string>& arguments) {
  std::vector<const char*> argv(kEmulator, kEmulator + kEmulatorCount);
  argv.push_back(program.c_str());
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  return argv;
}

// The test's environment with the given entries in place of any of the same name.
std::vector<char*> EnvironmentWith(const std::vector<std::string>& env) {
  std::vector<char*> environment;
  for (const std::string& entry : env) environment.push_back(const_cast<char*>(entry.c_str()));
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view existing(*e);
    bool replaced = false;
    for (const std::string& entry : env) {
      const std::size_t nameEnd = entry.find('=');
      if (existing.substr(0, nameEnd + 1) == std::string_view(entry).substr(0, nameEnd + 1))
        replaced = true;
    }
    if (!replaced) environment.push_back(*e);
  }
  environment.push_back(nullptr);
  return environment;
}

struct Pipes {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
};

// Started with posix_spawn: a forked child of a 32-bit guest never gets to
// its exec under some versions of qemu-user, a spawned one does.
pid_t Spawn(const std::vector<const char*>& argv, std::vector<char*>& environment, const Pipes& pipes,
            const ProgramOptions& options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes.in[0], 0);
  if (options.noOutput)
    posix_spawn_file_actions_addclose(&actions, 1);
  else
    posix_spawn_file_actions_adddup2(&actions, pipes.out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipes.err[1], 2);
  for (const int* pipe : {pipes.in, pipes.out, pipes.err}) {
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    posix_spawn_file_actions_addclose(&actions, pipe[1]);
  }
  if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
  // SIGPIPE, which the test ignores while it writes the input, is at its
  // default in the program.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t atDefault;
  sigemptyset(&atDefault);
  sigaddset(&atDefault, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &atDefault);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  // posix_spawnp looks the emulator up on PATH and takes the program's own path as it is.
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes,
                                   const_cast<char* const*>(argv.data()), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned == 0 ? pid : -1;
}

// A forked child that runs options.inChild first, then the program, if one is
// named.
pid_t Fork(const std::string& program, const std::vector<const char*>& argv,
           std::vector<char*>& environment, const Pipes& pipes, const ProgramOptions& options) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  signal(SIGPIPE, SIG_DFL);
  dup2(pipes.in[0], 0);
  if (options.noOutput)
    close(1);
  else
    dup2(pipes.out[1], 1);
  dup2(pipes.err[1], 2);
  for (const int* pipe : {pipes.in, pipes.out, pipes.err}) {
    close(pipe[0]);
    close(pipe[1]);
  }
  if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
  options.inChild();
  if (program.empty()) _exit(0);
  // execvpe looks the emulator up on PATH and takes the program's own path as it is.
  execvpe(argv[0], const_cast<char* const*>(argv.data()), environment.data());
  _exit(127);
}

// Feeds the input and takes the output until both output pipes end, within
// the options' time.
void Exchange(pid_t pid, Pipes& pipes, const ProgramOptions& options, ProgramResult& result) {
  int& in = pipes.in[1];
  int& out = pipes.out[0];
  int& err = pipes.err[0];
  fcntl(in, F_SETFL, O_NONBLOCK);
  auto closeEnd = [](int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  };
  if (options.noOutput || options.closeOutputAfter == std::size_t{0}) closeEnd(out);
  bool inputReleased = false;
  // The input waits for the output to be closed, or to have come far enough.
  auto releaseInput = [&] {
    if (inputReleased) return;
    if (out >= 0 && (options.closeOutputAfter || result.out.size() < options.inputAfterOutput)) return;
    inputReleased = true;
    if (options.beforeInput) options.beforeInput();
    if (options.input.empty()) closeEnd(in);
  };
  releaseInput();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  std::size_t sent = 0;
  while (out >= 0 || err >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    nfds_t n = 0;
    if (out >= 0) fds[n++] = {out, POLLIN, 0};
    if (err >= 0) fds[n++] = {err, POLLIN, 0};
    if (in >= 0 && inputReleased) fds[n++] = {in, POLLOUT, 0};
    const int ready = poll(fds, n, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in) {
        const ssize_t w = write(in, options.input.data() + sent, options.input.size() - sent);
        if (w > 0) sent += static_cast<std::size_t>(w);
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || sent == options.input.size()) closeEnd(in);
        continue;
      }
      const bool isOut = fds[i].fd == out;
      char buffer[65536];
      const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      if (r <= 0) {
        closeEnd(isOut ? out : err);
        continue;
      }
      (isOut ? result.out : result.err).append(buffer, static_cast<std::size_t>(r));
      if (isOut && options.closeOutputAfter && result.out.size() >= *options.closeOutputAfter)
        closeEnd(out);
    }
    releaseInput();
  }
  closeEnd(in);
  closeEnd(out);
  closeEnd(err);
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const ProgramOptions& options) {
  const std::vector<const char*> argv = ProgramArguments(program, options.arguments);
  std::vector<char*> environment = EnvironmentWith(options.env);
  Pipes pipes;
  if (pipe(pipes.in) != 0 || pipe(pipes.out) != 0 || pipe(pipes.err) != 0)
    throw std::runtime_error("pipe");
  // A program that ends before it has read all its input must not take the
  // test down with SIGPIPE: ignored here while the input is written.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  const pid_t pid = options.inChild ? Fork(program, argv, environment, pipes, options)
                                    : Spawn(argv, environment, pipes, options);
  close(pipes.in[0]);
  close(pipes.out[1]);
  close(pipes.err[1]);
  if (pid < 0) {
    for (int fd : {pipes.in[1], pipes.out[0], pipes.err[0]}) close(fd);
    sigaction(SIGPIPE, &previous, nullptr);
    throw std::runtime_error("cannot start " + program);
  }
  ProgramResult result;
  Exchange(pid, pipes, options, result);
  int status = 0;
  waitpid(pid, &status, 0);
  sigaction(SIGPIPE, &previous, nullptr);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

int ReadEndHolding(const std::string& bytes) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write");
    done += static_cast<std::size_t>(n);
  }
  close(fds[1]);
  return fds[0];
}

}  // namespace velta::test
