// The second process of the tests that need one: it holds or probes a lock
// file, posts or watches a notification, or stands in for the app that the
// workspace starts. Each mode reports on standard output, one line per fact.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/FileNotifyCenter.hpp"
#include "platform/LockFile.hpp"
#include "platform/POSIXError.hpp"

namespace {

using kavori::FileNotifyCenter;
using kavori::LockFile;

void say(const std::string& line) {
  std::cout << line << std::endl;  // flushed: the test waits for each line
}

// Blocks until the test closes our standard input.
void waitForEndOfInput() {
  char c;
  while (::read(0, &c, 1) > 0) {
  }
}

std::string descriptors() {
  std::string list;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return "?";
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(dir)) continue;
    list += (list.empty() ? "" : ",") + std::string(entry->d_name);
  }
  ::closedir(dir);
  return list;
}

std::string link(const char* path) {
  std::error_code ec;
  return std::filesystem::read_symlink(path, ec).string();
}

// Started as the app by the workspace: notes how it was started next to its
// own path, then runs until it is killed (or a minute has passed).
int app(const std::string& self, const std::string& argument) {
  const std::string marker = self + ".launched";
  const std::string openDescriptors = descriptors();  // before the note's own file is open
  {
    std::ofstream out(marker + ".tmp");
    out << "argument " << argument << "\n"
        << "pid " << ::getpid() << "\n"
        << "own-session " << (::getsid(0) == ::getpid() ? "yes" : "no") << "\n"
        << "descriptors " << openDescriptors << "\n"
        << "stdin " << link("/proc/self/fd/0") << "\n"
        << "stdout " << link("/proc/self/fd/1") << "\n"
        << "cwd " << link("/proc/self/cwd") << "\n";
  }
  std::filesystem::rename(marker + ".tmp", marker);
  for (int i = 0; i < 600; ++i) ::usleep(100 * 1000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0].rfind("--", 0) == 0) return app(argv[0], args[0]);
  if (args.size() == 2 && args[0] == "hold") {
    try {
      const auto hold = LockFile(args[1]).holdShared();
      say("held");
      waitForEndOfInput();
    } catch (const kavori::POSIXError& error) {
      say("error " + std::to_string(error.code()));
      return 2;
    }
    return 0;
  }
  if (args.size() == 2 && args[0] == "probe") {
    say(LockFile(args[1]).isLockedElsewhere() ? "held" : "free");
    return 0;
  }
  if (args.size() == 4 && args[0] == "post") {
    FileNotifyCenter center(args[1]);
    for (int i = std::stoi(args[3]); i > 0; --i) center.post(args[2]);
    return 0;
  }
  if (args.size() == 3 && args[0] == "watch") {
    FileNotifyCenter center(args[1]);
    const auto registration = center.registerHandler(args[2], [] { say("posted"); });
    say(registration ? "watching" : "not watching");
    waitForEndOfInput();
    return 0;
  }
  std::fprintf(stderr,
               "usage: TestChild hold|probe <lock> | post <folder> <name> <count> | "
               "watch <folder> <name> | --<launch>\n");
  return 64;
}
