#pragma once

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Kavori/UpdateDriver.hpp"
#include "Kavori/Updater.hpp"
#include "platform/Async.hpp"
#include "platform/Clock.hpp"
#include "platform/HTTPClient.hpp"

namespace kavori {

// The app's own updater. A cycle fetches the signed feed (SignedUpdateFeed),
// and when it names a version newer than the running one, downloads the
// archive (at most the feed's length), checks its length, SHA-256 and
// signature, and only then unpacks it (UpdateArchive) into a staging folder
// beside the bundle and checks that it holds this app at the feed's version.
// The ready update is installed on the driver's go-ahead: the bundle and the
// staging folder are swapped in one step, the relauncher is started from the
// old bundle and the app is quit; or, without a go-ahead, when the app quits
// (no relaunch). Nothing of the running bundle changes before the swap.
//
// It checks on its own once at start and then every day, when the driver
// allows automatic checks. Used on the core executor; blocking work runs on
// the worker pool.
class SignedUpdater final : public Updater {
 public:
  // The information property list's key of the pinned public key: base64 of
  // its 32 bytes (the build writes it from KAVORI_UPDATE_PUBLIC_KEY).
  static constexpr std::string_view publicKeyKey = "UpdatePublicKey";
  static constexpr TimeInterval automaticCheckInterval = 86400;

  struct Host {
    // The running app's bundle.
    std::filesystem::path bundle;
    // The app's standard defaults suite: the driver writes "StartedByUpdate"
    // there, and the relauncher watches the new app take it out.
    std::filesystem::path standardDefaultsFolder;
    std::string standardDefaultsSuite;
    // The process the relauncher waits for: the app's own.
    pid_t appProcess = ::getpid();
  };

  // `driver` outlives the updater; `quitApp` quits the app (on the core
  // executor) once the relauncher waits for it; `clock` paces the automatic
  // checks and must count through sleep. The pool outlives the updater.
  SignedUpdater(std::string feedURL, UpdateDriver& driver, Host host,
                std::shared_ptr<HTTPClient> http, WorkerPool& pool, Executor core,
                std::shared_ptr<Clock> clock, std::function<void()> quitApp);
  ~SignedUpdater() override;
  SignedUpdater(const SignedUpdater&) = delete;
  SignedUpdater& operator=(const SignedUpdater&) = delete;

  // Throws UpdaterError: insecureFeedURL, noPublicKey, unreadableBundle, or
  // bundleNotWritable when the person cannot write the bundle or its folder.
  void start() override;
  bool canCheckForUpdates() const override;
  bool sessionInProgress() const override;
  void checkForUpdatesInBackground() override;
  void applicationWillTerminate() override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kavori
