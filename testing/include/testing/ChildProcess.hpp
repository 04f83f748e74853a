#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileDescriptor.hpp"

namespace kavori::testing {

// The small program that tests start as a second process (programs/TestChild.cpp).
std::filesystem::path testChildProgram();

// A program started for a test, its standard input and output connected to
// the test. It inherits every descriptor of the test that is not closed on
// exec, as any program started by a plain fork and exec would. Killed and
// reaped when the object goes.
class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next line the program writes, without its newline; nothing at the
  // end of its output, or when none came within `limit` (real time, only so
  // that a broken test fails instead of hanging).
  std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Writes `line` and a newline to the program's standard input; false when
  // the program no longer reads it.
  bool writeLine(const std::string& line);
  // Ends the program's standard input.
  void closeInput() { input_.reset(); }
  // Waits for the program to end: its exit status, or 128 + the signal that
  // ended it.
  int wait();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  FileDescriptor input_;
  FileDescriptor output_;
  std::string pending_;
};

// Runs the program to its end; its exit status as ChildProcess::wait gives it.
int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace kavori::testing
