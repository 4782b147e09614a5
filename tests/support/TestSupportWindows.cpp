// Programs under test started with CreateProcess, their streams through pipes
// that threads of the test fill and drain.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "TestSupport.h"

namespace velta::test {

namespace {

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// A pipe whose `childEnd` the program inherits; our end stays ours.
Pipe MakePipe(bool childReads) {
  // TRUE makes both ends inheritable; the call below takes that back for our end. If the program
  // inherited the write end of its own input, it would never see end of file there.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Pipe pipe;
  if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 1 << 16)) throw std::runtime_error("CreatePipe");
  SetHandleInformation(childReads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

// Null marks a closed handle, so a second call on the same handle does nothing. RunProgram relies
// on this when a thread may already have closed an end.
void CloseIfOpen(HANDLE& handle) {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The environment of the test with the entries "NAME=value" added, as the
// block CreateProcess takes.
std::string EnvironmentWith(const std::vector<std::string>& extra) {
  // Each entry ends in a null and one more null ends the block: "A=1" and "B=2" become
  // A=1\0B=2\0\0.
  std::string block;
  if (char* strings = GetEnvironmentStringsA()) {
    for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
      block.append(entry).push_back('\0');
    }
    FreeEnvironmentStringsA(strings);
  }
  for (const std::string& entry : extra) block.append(entry).push_back('\0');
  block.push_back('\0');
  return block;
}

}  // namespace

// Starts the program, then runs three threads, one for each stream, while this thread waits for
// the exit or the timeout. The threads share `result` and the pipe handles, so both are touched
// here again only after the joins.
ProgramResult RunProgram(const std::string& program, const ProgramOptions& options) {
  // Nothing runs in a child of its own before the program here: there is no fork.
  if (options.inChild) throw std::logic_error("inChild needs fork");
  const std::vector<std::string>& env = options.env;
  const std::vector<std::string>& arguments = options.arguments;
  Pipe in = MakePipe(true), out = MakePipe(false), err = MakePipe(false);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.read;
  startup.hStdOutput = options.noOutput ? nullptr : out.write;
  startup.hStdError = err.write;
  // The program's own path comes first, since the child takes its argv[0] from the command line.
  std::string commandLine = Quoted(program);
  for (const std::string& argument : arguments) {
    commandLine += ' ';
    commandLine += Quoted(argument);
  }
  std::string environment = EnvironmentWith(env);
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                     env.empty() ? nullptr : environment.data(),
                     options.workDir.empty() ? nullptr : options.workDir.c_str(), &startup, &process);
  // The child has its own copies now. While ours stayed open, the readers would never see the end
  // of the output.
  CloseIfOpen(in.read);
  CloseIfOpen(out.write);
  CloseIfOpen(err.write);
  ProgramResult result;
  if (!started) {
    CloseIfOpen(in.write);
    CloseIfOpen(out.read);
    CloseIfOpen(err.read);
    // 127 is what a shell reports for a command it cannot find.
    result.exitStatus = 127;
    return result;
  }
  CloseHandle(process.hThread);

  // The input waits until the output is closed, when a close is asked for.
  std::atomic<bool> outputClosed{!options.closeOutputAfter.has_value()};
  std::atomic<bool> outputEnded{false};
  // A copy of the size for the writer, which must not look at `result.out` while the reader
  // appends to it.
  std::atomic<std::size_t> outputBytes{0};
  // Both outputs are drained at the same time, as a program blocked on one full pipe would never
  // finish the other.
  std::thread errReader([&] {
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(err.read, buffer, sizeof buffer, &got, nullptr) && got > 0)
      result.err.append(buffer, got);
  });
  std::thread outReader([&] {
    char buffer[65536];
    DWORD got = 0;
    const std::size_t closeAfter = options.closeOutputAfter.value_or(0);
    // Zero closes before any read; the loop below would first wait for some output.
    if (options.closeOutputAfter == std::size_t{0}) {
      CloseIfOpen(out.read);
      outputClosed = true;
      return;
    }
    while (::ReadFile(out.read, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      result.out.append(buffer, got);
      outputBytes = result.out.size();
      // Checked after each whole read, so `result.out` can hold more than the limit: with a limit
      // of 10, a first read of 500 bytes keeps all 500.
      if (options.closeOutputAfter && result.out.size() >= closeAfter) {
        CloseIfOpen(out.read);
        outputClosed = true;
        return;
      }
    }
    outputEnded = true;
  });
  std::thread writer([&] {
    while (!outputClosed || (outputBytes < options.inputAfterOutput && !outputEnded)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (options.beforeInput) options.beforeInput();
    std::size_t sent = 0;
    while (sent < options.input.size()) {
      DWORD wrote = 0;
      if (!::WriteFile(in.write, options.input.data() + sent,
                       static_cast<DWORD>(options.input.size() - sent), &wrote, nullptr)) {
        // A failed write means the program no longer reads its input; the rest is dropped and the
        // run goes on.
        break;
      }
      sent += wrote;
    }
    CloseIfOpen(in.write);
  });

  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeoutSeconds) * 1000) !=
      WAIT_OBJECT_0) {
    result.timedOut = true;
    TerminateProcess(process.hProcess, 255);
    // Termination is asynchronous; without this wait the exit code could still read as
    // STILL_ACTIVE.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  // Releases a writer still waiting for output that never came; its join would otherwise hang.
  outputClosed = true;
  outputEnded = true;
  writer.join();
  outReader.join();
  errReader.join();
  CloseIfOpen(out.read);
  CloseIfOpen(err.read);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  result.exitStatus = static_cast<int>(code);
  return result;
}

// The pipe is made larger than the bytes because nobody reads during the write, which could
// otherwise block. With the write end closed, a reader gets the bytes and then end of file. The
// caller owns the returned descriptor.
int ReadEndHolding(const std::string& bytes) {
  int fds[2];
  if (_pipe(fds, static_cast<unsigned>(bytes.size() + 4096), _O_BINARY) != 0)
    throw std::runtime_error("pipe");
  if (_write(fds[1], bytes.data(), static_cast<unsigned>(bytes.size())) !=
      static_cast<int>(bytes.size())) {
    throw std::runtime_error("write");
  }
  _close(fds[1]);
  return fds[0];
}

}  // namespace velta::test
