// The shell's launch and quit machinery in a process of its own, for the
// tests that need two processes (tests only):
//
//   ShellUnderTest start <runtime folder> [app arguments...]
//     classifies the launch over the app's defaults in $XDG_CONFIG_HOME and
//     claims the person's app: prints "handed over <kind>" and exits, or
//     prints "running <kind>" and then "reopened <kind>" for each start
//     handed to it, until its standard input ends.
//
//   ShellUnderTest quit <assertion lock file>
//     the quit path with an update waiting and a clock that moves only when
//     told: prints "ready"; takes "quit" (the person's quit) and
//     "advance <seconds>" (answered "at <seconds since start>") on standard
//     input; SIGTERM and SIGINT arrive through the quit signals. Prints
//     "deferred" when a quit waits, and "quit" when the app would end.
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/read_until.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Kavori/AppLog.hpp"
#include "Kavori/AppQuit.hpp"
#include "Kavori/LaunchKind.hpp"
#include "Kavori/QuitSignals.hpp"
#include "Kavori/SingleInstance.hpp"
#include "MacCore/PasskeyAssertionLock.hpp"
#include "MacCore/SelfUpdate.hpp"
#include "platform/FileUserDefaults.hpp"
#include "testing/ManualClock.hpp"
#include "testing/TestPendingUpdate.hpp"
#include "testing/TestUpdateFeed.hpp"

namespace {

using namespace kavori;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Calls `line` for each line of standard input, then `ended` at its end.
asio::awaitable<void> readInput(asio::io_context& io, std::function<void(std::string)> line,
                                std::function<void()> ended) {
  asio::posix::stream_descriptor input(io, ::dup(STDIN_FILENO));
  std::string buffer;
  for (;;) {
    std::size_t length = 0;
    try {
      length = co_await asio::async_read_until(input, asio::dynamic_buffer(buffer), '\n',
                                               asio::use_awaitable);
    } catch (const std::system_error&) {
      ended();
      co_return;
    }
    line(buffer.substr(0, length - 1));
    buffer.erase(0, length);
  }
}

int start(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
  const UserDirectories directories = UserDirectories::fromEnvironment();
  FileUserDefaults appDefaults(directories.kavoriConfig(), AppLog::subsystem);
  const AppStart kind = LaunchKind::current(appDefaults, arguments);
  auto claimed = SingleInstance::claim(folder, kind);
  if (std::holds_alternative<SingleInstance::HandedOver>(claimed)) {
    say("handed over " + std::string(LaunchKind::name(kind)));
    return 0;
  }
  SingleInstance app = std::move(std::get<SingleInstance>(claimed));
  asio::io_context io;
  const auto serving = Task<void>::spawn(io.get_executor(), [&app, &io]() {
    return app.serve(io.get_executor(), [](AppStart reopened) {
      say("reopened " + std::string(LaunchKind::name(reopened)));
    });
  });
  auto line = [](std::string) {};
  auto ended = [serving] { serving.cancel(); };
  auto reading = [&io, line, ended] { return readInput(io, line, ended); };
  Task<void>::spawn(io.get_executor(), std::move(reading));
  say("running " + std::string(LaunchKind::name(kind)));
  io.run();
  return 0;
}

int quit(const std::filesystem::path& lockFile) {
  QuitSignals signals;
  asio::io_context io;
  // Owned here, not by what sleeps on it: a probe still asleep when the app
  // ends is let go with the clock, as the app's own timers go with its loop.
  testing::ManualClock manualClock(io);
  const std::shared_ptr<testing::ManualClock> clock(&manualClock, [](testing::ManualClock*) {});
  const TimeInterval startedAt = clock->uptime();
  const auto update = std::make_shared<testing::TestPendingUpdate>();
  update->ready.set(true);
  const auto selfUpdate =
      std::make_shared<SelfUpdate>(update, std::make_shared<testing::TestUpdateFeed>(),
                                   PasskeyAssertionLock(lockFile), clock, io.get_executor());
  bool ended = false;
  const auto appQuit =
      AppQuit::make(selfUpdate, clock, io.get_executor(), [&ended] { ended = true; });
  auto announce = [&appQuit] {
    if (appQuit->isDeferred()) say("deferred");
  };

  auto received = [appQuit, announce](int) {
    appQuit->requestQuit(AppQuit::Source::signal);
    announce();
  };
  auto watching = [&signals, &io, received] { return signals.watch(io.get_executor(), received); };
  Task<void>::spawn(io.get_executor(), std::move(watching));

  // Advancing runs the clock's sleepers, so it happens here, between turns
  // of the loop, and never inside one of its handlers.
  std::optional<TimeInterval> advance;
  bool inputEnded = false;
  auto line = [&advance, appQuit, announce](const std::string& text) {
    if (text == "quit") {
      appQuit->requestQuit(AppQuit::Source::person);
      announce();
    } else if (text.rfind("advance ", 0) == 0) {
      advance = std::stod(text.substr(8));
    }
  };
  auto endOfInput = [&inputEnded] { inputEnded = true; };
  auto reading = [&io, line, endOfInput] { return readInput(io, line, endOfInput); };
  Task<void>::spawn(io.get_executor(), std::move(reading));

  auto work = asio::make_work_guard(io);
  say("ready");
  while (!ended && !inputEnded) {
    io.run_one();
    if (advance) {
      clock->advance(*std::exchange(advance, std::nullopt));
      if (!ended) say("at " + std::to_string(clock->uptime() - startedAt));
    }
  }
  if (ended) say("quit");
  return ended ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 2 && args[0] == "start") {
      return start(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    if (args.size() == 2 && args[0] == "quit") return quit(args[1]);
  } catch (const std::exception& e) {
    say(std::string("error ") + e.what());
    return 70;
  }
  std::fprintf(stderr, "usage: ShellUnderTest start <folder> [arguments] | quit <lock file>\n");
  return 64;
}
