#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <gio/gio.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FakeSystemBus.hpp"
#include "platform/Async.hpp"
#include "platform/LogindSystemWakes.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using namespace std::chrono_literals;

// A peer on the private bus that sends the manager's signal: logind itself
// once it owns logind's name, else a peer faking it.
class SleepAnnouncer {
 public:
  SleepAnnouncer(const std::string& address, bool ownsLogindsName) {
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection_ && ownsLogindsName) {
      GVariant* reply =
          call("RequestName", g_variant_new("(su)", LogindSystemWakes::service, 4u), "(u)");
      if (reply) g_variant_unref(reply);
    }
  }
  ~SleepAnnouncer() {
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
  }
  SleepAnnouncer(const SleepAnnouncer&) = delete;
  SleepAnnouncer& operator=(const SleepAnnouncer&) = delete;

  bool ready() const { return connection_ != nullptr; }
  std::string uniqueName() const { return g_dbus_connection_get_unique_name(connection_); }

  // Broadcast, or to one peer alone; written out before this returns.
  void announce(bool goingToSleep, const char* to = nullptr) const {
    g_dbus_connection_emit_signal(connection_, to, LogindSystemWakes::objectPath,
                                  LogindSystemWakes::interface, LogindSystemWakes::member,
                                  g_variant_new("(b)", goingToSleep), nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

  // Every unique name on the bus.
  std::vector<std::string> peers() const {
    std::vector<std::string> names;
    GVariant* reply = call("ListNames", nullptr, "(as)");
    if (!reply) return names;
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    g_variant_get(reply, "(as)", &iter);
    while (g_variant_iter_loop(iter, "&s", &name)) {
      if (name[0] == ':') names.emplace_back(name);
    }
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return names;
  }

 private:
  GVariant* call(const char* method, GVariant* parameters, const char* replyType) const {
    return g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, parameters,
                                       G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, -1,
                                       nullptr, nullptr);
  }

  GDBusConnection* connection_ = nullptr;
};

// Reads a wakes stream on the test's executor, counting the signals, until
// the test cancels the reader.
class WakesReader {
 public:
  WakesReader(asio::io_context& io, AsyncStream<std::monostate> wakes) : io_(io) {
    auto* count = &count_;
    auto read = [count, wakes]() -> asio::awaitable<void> {
      for (;;) {
        const auto wake = co_await wakes.next();
        if (!wake) co_return;
        ++*count;
      }
    };
    task_ = Task<void>::spawn(io.get_executor(), std::move(read));
  }

  int count() const { return count_; }

  // Runs the executor until `count` signals were read, for at most `limit`.
  bool waitFor(int count, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (count_ < count && std::chrono::steady_clock::now() < deadline) runFor(10ms);
    return count_ >= count;
  }
  // Runs the executor for `length`, for signals that must not come.
  void runFor(std::chrono::milliseconds length) {
    io_.restart();
    io_.run_for(length);
  }
  // Ends the stream by cancelling its reader; true once the reader ended.
  bool stop() {
    task_.cancel();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!task_.isFinished() && std::chrono::steady_clock::now() < deadline) runFor(10ms);
    return task_.isFinished();
  }

 private:
  asio::io_context& io_;
  int count_ = 0;
  Task<void> task_;
};

class LogindSystemWakesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus.address()) GTEST_SKIP() << "dbus-daemon is not installed";
  }

  asio::io_context io;
  testing::TempDir temp;
  testing::PrivateBus bus{temp.path()};
};

TEST_F(LogindSystemWakesTest, OnlyLogindsResumeIsAWake) {
  const SleepAnnouncer logind(*bus.address(), true);
  ASSERT_TRUE(logind.ready());
  LogindSystemWakes wakes(bus.address());
  WakesReader reader(io, wakes.wakes());

  // The subscription stands once a resume is heard; the stream keeps only the
  // newest, so a resume announced again meanwhile is at most one more.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (reader.count() == 0 && std::chrono::steady_clock::now() < deadline) {
    logind.announce(false);
    reader.runFor(50ms);
  }
  ASSERT_EQ(reader.count(), 1) << "no wake heard";
  reader.runFor(200ms);
  const int heard = reader.count();
  ASSERT_LE(heard, 2);

  // Going to sleep is no wake; nor is a resume faked by another peer, neither
  // broadcast nor sent to the watch alone.
  logind.announce(true);
  const SleepAnnouncer faker(*bus.address(), false);
  ASSERT_TRUE(faker.ready());
  faker.announce(false);
  for (const auto& peer : faker.peers()) {
    if (peer != faker.uniqueName() && peer != logind.uniqueName())
      faker.announce(false, peer.c_str());
  }
  reader.runFor(300ms);
  EXPECT_EQ(reader.count(), heard);

  logind.announce(false);
  EXPECT_TRUE(reader.waitFor(heard + 1));
  EXPECT_TRUE(reader.stop());
}

// Counts what the watch's thread has dealt with, so the test knows a signal
// reached the stream before anyone reads it.
class HandledAnnouncements {
 public:
  std::function<void(bool)> callback() {
    return [this](bool resumed) {
      {
        const std::lock_guard lock(mutex_);
        ++(resumed ? resumes_ : sleeps_);
      }
      changed_.notify_all();
    };
  }
  bool waitForSleeps(int count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return sleeps_ >= count; });
  }
  bool waitForResumes(int count, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return resumes_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int sleeps_ = 0;
  int resumes_ = 0;
};

TEST_F(LogindSystemWakesTest, TwoWakesWhileTheReaderIsBusyAreReadAsOne) {
  const SleepAnnouncer logind(*bus.address(), true);
  ASSERT_TRUE(logind.ready());
  HandledAnnouncements handled;
  LogindSystemWakes wakes(bus.address(), 5000, handled.callback());
  AsyncStream<std::monostate> stream = wakes.wakes();

  // The subscription stands once an announcement is handled; going to sleep
  // puts nothing in the stream, so those sent before it stood leave no trace.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  bool subscribed = false;
  while (!subscribed && std::chrono::steady_clock::now() < deadline) {
    logind.announce(true);
    subscribed = handled.waitForSleeps(1, 50ms);
  }
  ASSERT_TRUE(subscribed) << "the watch never heard logind";

  // Nobody reads while the machine resumes twice.
  logind.announce(false);
  logind.announce(false);
  ASSERT_TRUE(handled.waitForResumes(2));

  WakesReader reader(io, std::move(stream));
  while (io.poll() > 0) {
  }
  EXPECT_EQ(reader.count(), 1);
  EXPECT_TRUE(reader.stop());
}

TEST_F(LogindSystemWakesTest, EachStreamWatchesUntilItEnds) {
  const SleepAnnouncer logind(*bus.address(), true);
  ASSERT_TRUE(logind.ready());
  LogindSystemWakes wakes(bus.address());
  WakesReader first(io, wakes.wakes());
  WakesReader second(io, wakes.wakes());
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while ((first.count() == 0 || second.count() == 0) &&
         std::chrono::steady_clock::now() < deadline) {
    logind.announce(false);
    first.runFor(50ms);
  }
  EXPECT_GE(first.count(), 1);
  EXPECT_GE(second.count(), 1);

  // The first stream's end leaves the second one listening.
  ASSERT_TRUE(first.stop());
  const int heard = second.count();
  second.runFor(200ms);
  logind.announce(false);
  EXPECT_TRUE(second.waitFor(second.count() + 1));
  EXPECT_GT(second.count(), heard);
  EXPECT_TRUE(second.stop());
}

TEST(LogindSystemWakesWithoutBusTest, NoBusNoWakesAndTheStreamStillEnds) {
  asio::io_context io;
  const testing::TempDir temp;
  LogindSystemWakes wakes("unix:path=" + (temp.path() / "no-bus").string());
  WakesReader reader(io, wakes.wakes());
  reader.runFor(200ms);
  EXPECT_EQ(reader.count(), 0);
  EXPECT_TRUE(reader.stop());
}

}  // namespace
}  // namespace kavori
