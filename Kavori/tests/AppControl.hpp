#pragma once

// The test's side of the test build's control socket (src/TestControl.hpp):
// the built app, running, driven as a person drives it.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/FileDescriptor.hpp"
#include "testing/Eventually.hpp"

namespace kavori::testing {

class AppControl {
 public:
  using json = nlohmann::json;

  // Connects once the app listens at `socket`; real time bounds only a
  // broken run.
  explicit AppControl(const std::filesystem::path& socket,
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
      if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        fd_ = std::move(fd);
        return;
      }
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("the app's test control never listened");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // One request and its answer's "ok" value; throws with the app's error.
  json ask(const std::string& request) {
    const std::string line = request + "\n";
    if (::write(fd_.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      throw std::runtime_error("the app no longer listens");
    std::string answer;
    char c = 0;
    while (::read(fd_.get(), &c, 1) == 1 && c != '\n') answer += c;
    if (answer.empty()) throw std::runtime_error("the app no longer answers: " + request);
    const json parsed = json::parse(answer);
    if (parsed.contains("error")) throw std::runtime_error(parsed["error"].get<std::string>());
    return parsed["ok"];
  }

  json controls(const std::string& window) { return ask("controls " + window); }

  // Whether `done` came to hold within `limit`: asked again every tenth of
  // a second, so that the app is not kept busy answering.
  static bool until(const std::function<bool()>& done,
                    std::chrono::seconds limit = std::chrono::seconds(90)) {
    return testing::eventually(done, limit, std::chrono::milliseconds(100));
  }

  // The first control of `window` for which `match` holds, once one is
  // shown.
  std::optional<json> waitFor(const std::string& window,
                              const std::function<bool(const json&)>& match,
                              std::chrono::seconds limit = std::chrono::seconds(90)) {
    std::optional<json> found;
    until(
        [&] {
          for (const json& control : controls(window))
            if (match(control)) found = control;
          return found.has_value();
        },
        limit);
    return found;
  }
  std::optional<json> waitFor(const std::string& window, const std::string& name,
                              std::chrono::seconds limit = std::chrono::seconds(90)) {
    return waitFor(
        window,
        [&](const json& control) { return control["name"] == name && control["enabled"] == true; },
        limit);
  }
  // Whether a window of that title is shown.
  bool shows(const std::string& title) {
    for (const json& window : ask("windows"))
      if (window["title"] == title) return true;
    return false;
  }

  void press(const std::string& window, const std::string& name) {
    ask("press " + window + "\t" + name);
  }
  void grab(const std::string& window, const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    ask("grab " + window + "\t" + file.string());
  }
  // The window once it has come to rest (two pictures in a row alike: its
  // entrance over), or as it is after `limit` for one that never rests (a
  // spinner).
  void grabAtRest(const std::string& window, const std::filesystem::path& file,
                  std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    const std::filesystem::path before = file.string() + ".before";
    grab(window, before);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      grab(window, file);
      if (bytes(file) == bytes(before) || std::chrono::steady_clock::now() > deadline) break;
      std::filesystem::rename(file, before);
    }
    std::filesystem::remove(before);
  }

 private:
  static std::string bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  FileDescriptor fd_;
};

}  // namespace kavori::testing
