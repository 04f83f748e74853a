#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "platform/DetachedProgram.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/POSIXError.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

// The test child's note of how it was started, once it is there.
std::map<std::string, std::string> note(const std::filesystem::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::map<std::string, std::string> facts;
  std::ifstream in(file);
  for (std::string key, value; in >> key && std::getline(in >> std::ws, value);) facts[key] = value;
  return facts;
}

TEST(DetachedProgramTest, OnlyThePassedDescriptorGoesAlongAsDescriptorThree) {
  testing::TempDir temp;
  const auto program = temp.path() / "child";
  std::filesystem::copy_file(testing::testChildProgram(), program);
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  const FileDescriptor readEnd(pipe[0]);
  FileDescriptor writeEnd(pipe[1]);
  // Open and inheritable: it must still not go along.
  const FileDescriptor stray(::open("/dev/null", O_RDONLY));

  const pid_t pid = startDetachedProcess(program, {"--background"}, writeEnd.get());
  const auto facts = note(program.string() + ".launched");
  EXPECT_EQ(facts.at("descriptors"), "0,1,2,3");
  EXPECT_EQ(facts.at("own-session"), "yes");
  EXPECT_EQ(facts.at("argument"), "--background");

  // Its descriptor 3 is our pipe: once ours is closed too, only the child
  // holds the write end, and its end ends the pipe.
  writeEnd.reset();
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  char byte;
  EXPECT_EQ(::read(readEnd.get(), &byte, 1), 0);
}

TEST(DetachedProgramTest, AProgramThatCannotRunIsAnError) {
  EXPECT_THROW(startDetachedProcess("/nonexistent/program", {}), POSIXError);
}

}  // namespace
}  // namespace kavori
