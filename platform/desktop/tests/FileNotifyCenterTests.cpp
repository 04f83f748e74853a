#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FileNotifyCenter.hpp"
#include "platform/LockFile.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::testChildProgram;

// Counts deliveries; waits (in real time, bounded) for the next one.
class Deliveries {
 public:
  std::function<void()> handler() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++count_;
      changed_.notify_all();
    };
  }
  bool waitFor(int count, std::chrono::milliseconds limit = 20s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_ >= count; });
  }
  int count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

class FileNotifyCenterTest : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return temp.path() / "groups" / "G"; }

  testing::TempDir temp;
  FileNotifyCenter center{folder()};
  const std::string name = "G.passkey-assertion-answered";
};

TEST(FileNotifyCenterNames, APlainFileNameOnly) {
  for (const char* good : {"G.passkey-assertion-answered", "a", "..a", ".hidden"}) {
    EXPECT_TRUE(FileNotifyCenter::isValidName(good)) << good;
  }
  for (const std::string& bad : std::vector<std::string>{
           "", ".", "..", "a/b", "../x", std::string("a\0b", 3), std::string(256, 'n')}) {
    EXPECT_FALSE(FileNotifyCenter::isValidName(bad)) << bad;
  }
}

TEST_F(FileNotifyCenterTest, APostReachesARegistrationAndNotBefore) {
  center.post(name);  // nobody watches yet: lost, as it should be
  Deliveries deliveries;
  const auto registration = center.registerHandler(name, deliveries.handler());
  ASSERT_TRUE(registration);
  EXPECT_EQ(deliveries.count(), 0);
  center.post(name);
  EXPECT_TRUE(deliveries.waitFor(1));
}

TEST_F(FileNotifyCenterTest, TheFolderIsPrivateAndTheFileOwnerOnly) {
  std::filesystem::create_directories(folder());
  std::filesystem::permissions(folder(), std::filesystem::perms::all);
  center.post(name);
  struct stat info {};
  ASSERT_EQ(::stat(folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder() / name).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileNotifyCenterTest, ANameThatIsNoFileNameIsNeitherWatchedNorPosted) {
  Deliveries deliveries;
  EXPECT_FALSE(center.registerHandler("../escape", deliveries.handler()));
  center.post("../escape");
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "groups" / "escape"));
}

TEST_F(FileNotifyCenterTest, OtherFilesInTheFolderDeliverNothing) {
  Deliveries deliveries;
  auto registration = center.registerHandler(name, deliveries.handler());
  { const FileDescriptor lock = LockFile(folder() / "assertion.lock").open(); }
  center.post("G.something-else");
  center.post(name);
  ASSERT_TRUE(deliveries.waitFor(1));
  registration.reset();
  EXPECT_EQ(deliveries.count(), 1);
}

TEST_F(FileNotifyCenterTest, NothingIsDeliveredOnceTheRegistrationHasGone) {
  Deliveries gone;
  Deliveries staying;
  auto registration = center.registerHandler(name, gone.handler());
  const auto other = center.registerHandler(name, staying.handler());
  registration.reset();
  center.post(name);
  ASSERT_TRUE(staying.waitFor(1));
  EXPECT_EQ(gone.count(), 0);
}

TEST_F(FileNotifyCenterTest, AHandlerMayEndItsOwnRegistration) {
  // The post reaches the watching thread through the kernel, which orders the
  // assignment before the handler but is no ordering the thread sanitizer
  // sees: the lock states it.
  std::mutex mutex;
  std::unique_ptr<NotifyRegistration> registration;
  Deliveries deliveries;
  auto count = deliveries.handler();
  auto made = center.registerHandler(name, [&mutex, &registration, count] {
    {
      std::lock_guard lock(mutex);
      registration.reset();
    }
    count();
  });
  ASSERT_TRUE(made);
  {
    std::lock_guard lock(mutex);
    registration = std::move(made);
  }
  center.post(name);
  EXPECT_TRUE(deliveries.waitFor(1));
  std::lock_guard lock(mutex);
  EXPECT_FALSE(registration);
}

TEST_F(FileNotifyCenterTest, PostsCrossBetweenProcessesBothWays) {
  Deliveries deliveries;
  const auto registration = center.registerHandler(name, deliveries.handler());
  EXPECT_EQ(testing::runProgram(testChildProgram(), {"post", folder().string(), name, "1"}), 0);
  EXPECT_TRUE(deliveries.waitFor(1));

  ChildProcess watcher(testChildProgram(), {"watch", folder().string(), name});
  ASSERT_EQ(watcher.readLine(), "watching");
  center.post(name);
  EXPECT_EQ(watcher.readLine(), "posted");
}

// While a handler is busy, whatever is posted meanwhile makes one delivery
// once it returns, however many posts it was.
TEST_F(FileNotifyCenterTest, PostsWhileTheHandlerIsBusyMakeOneDelivery) {
  std::mutex mutex;
  std::condition_variable changed;
  int deliveries = 0;
  bool posterDone = false;
  auto registration = center.registerHandler(name, [&] {
    std::unique_lock lock(mutex);
    ++deliveries;
    changed.notify_all();
    changed.wait(lock, [&] { return posterDone; });
  });
  ChildProcess poster(testChildProgram(), {"post", folder().string(), name, "200"});
  poster.closeInput();
  EXPECT_EQ(poster.wait(), 0);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return deliveries >= 1; }))
        << "a burst made no delivery";
    posterDone = true;
    changed.notify_all();
  }
  // A post of our own after the burst is still delivered, at the latest as
  // part of the burst's last delivery.
  center.post(name);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return deliveries >= 2; }));
  }
  registration.reset();  // joins the watch: the count is final
  EXPECT_LE(deliveries, 3);
}

}  // namespace
}  // namespace kavori
