#pragma once

#include <cstdint>
#include <exception>
#include <functional>

#include "Kavori/UpdateItem.hpp"

namespace kavori {

// How far a found update has come when the updater tells of it.
enum class UpdateStage {
  notDownloaded,
  downloaded,
  // Downloaded, unpacked and checked: only the install is left.
  installing,
};

// The answer to a found or ready update.
enum class UpdateChoice { install, dismiss, skip };

// The answer to the updater's first-run question.
struct AutomaticCheckPermission {
  bool automaticChecks = false;
  bool sendsSystemProfile = false;
};

// Everything the updater tells or asks the app while it works: what the app
// would show the person, and what it decides. Called on the core executor
// only. A reply, acknowledgement or install action handed over may be called
// at once or kept and called later, once; dropping it unanswered declines.
class UpdateDriver {
 public:
  using Reply = std::function<void(UpdateChoice)>;
  using Acknowledgement = std::function<void()>;
  using ImmediateInstall = std::function<void()>;

  virtual ~UpdateDriver() = default;

  // Asked when the updater starts: may it check on its own schedule?
  virtual AutomaticCheckPermission permissionForAutomaticChecks() = 0;
  // Asked before every check; false: no check.
  virtual bool mayCheckForUpdates() = 0;
  // A check found a newer version, signed with the pinned key.
  virtual void didFindValidUpdate(const UpdateItem& item) = 0;
  // A check found nothing newer than the running version.
  virtual void didNotFindUpdate() = 0;
  // The archive could not be downloaded or is not the one the feed names.
  virtual void didFailToDownloadUpdate(const UpdateItem& item, std::exception_ptr error) = 0;
  // The cycle that began with mayCheckForUpdates has ended; `error` is null
  // when nothing went wrong.
  virtual void didFinishUpdateCycle(std::exception_ptr error) = 0;
  // The update is ready and will be installed when the app quits; calling
  // `immediateInstall` installs it now and relaunches the app. True: the app
  // takes care of when (the updater asks nothing more).
  virtual bool willInstallUpdateOnQuit(const UpdateItem& item,
                                       ImmediateInstall immediateInstall) = 0;
  // The app is about to be quit and started again from the new bundle.
  virtual void willRelaunchApplication() = 0;

  // A found update, and what the person would choose.
  virtual void showUpdateFound(const UpdateItem& item, UpdateStage stage, Reply reply) = 0;
  // The update is ready; choosing install installs it and relaunches the app.
  virtual void showReadyToInstallAndRelaunch(Reply reply) = 0;
  virtual void showUpdateNotFound(Acknowledgement acknowledgement) = 0;
  virtual void showUpdaterError(std::exception_ptr error, Acknowledgement acknowledgement) = 0;
  virtual void showUpdateInstalledAndRelaunched(bool relaunched,
                                                Acknowledgement acknowledgement) = 0;

  // Progress, for a driver that shows it.
  virtual void showDownloadInitiated() = 0;
  virtual void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) = 0;
  virtual void showDownloadDidReceiveData(std::uint64_t length) = 0;
  virtual void showDownloadDidStartExtractingUpdate() = 0;
  virtual void showExtractionReceivedProgress(double progress) = 0;
  virtual void showInstallingUpdate(bool applicationTerminated) = 0;
  virtual void dismissUpdateInstallation() = 0;
};

}  // namespace kavori
