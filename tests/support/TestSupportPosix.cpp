#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

ProcessResult RunProcess(const std::string& program, const std::string& input,
                         const std::string& workDir, const std::vector<std::string>& env,
                         const std::vector<std::string>& arguments) {
  std::vector<const char*> argv(kEmulator, kEmulator + kEmulatorCount);
  argv.push_back(program.c_str());
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  // Spawned rather than forked: a forked child of a 32-bit guest never gets
  // to its exec under some versions of qemu-user, a spawned one does.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  // The environment with the given entries in place of any of the same name.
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
  // A program that ends before it has read all its input must not take the test
  // down with SIGPIPE: ignored here while the input is written, at its default
  // in the program.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t atDefault;
  sigemptyset(&atDefault);
  sigaddset(&atDefault, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &atDefault);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  // posix_spawnp looks the emulator up on PATH and takes the program's own path as it is.
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes,
                                   const_cast<char* const*>(argv.data()), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    sigaction(SIGPIPE, &previous, nullptr);
    throw std::runtime_error("posix_spawnp " + program);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  ProcessResult result;
  std::size_t sent = 0;
  bool inOpen = true;
  if (input.empty()) {
    close(in[1]);
    inOpen = false;
  }
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (inOpen) fds[n++] = {in[1], POLLOUT, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        const ssize_t w = write(in[1], input.data() + sent, input.size() - sent);
        if (w > 0) sent += static_cast<std::size_t>(w);
        if (w < 0 || sent == input.size()) {
          close(in[1]);
          inOpen = false;
        }
        continue;
      }
      char buffer[65536];
      const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      if (r <= 0) {
        close(fds[i].fd);
        (fds[i].fd == out[0] ? outOpen : errOpen) = false;
      } else {
        (fds[i].fd == out[0] ? result.out : result.err).append(buffer, static_cast<std::size_t>(r));
      }
    }
  }
  if (inOpen) close(in[1]);
  sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
