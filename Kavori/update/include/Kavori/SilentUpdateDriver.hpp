#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "Kavori/DownloadedUpdate.hpp"
#include "Kavori/UpdateDriver.hpp"
#include "MacCore/UpdateCheckResult.hpp"
#include "platform/Clock.hpp"
#include "platform/Observed.hpp"
#include "platform/UserDefaults.hpp"

namespace kavori {

// The updater's driver that shows nothing: it turns what the updater tells
// into three observable facts (whether a check runs, the newest answer and
// when it came, and the go-ahead of a ready update, kept in the holder) and
// answers every question at once as a silent app would. Confined to the core
// executor.
class SilentUpdateDriver final : public UpdateDriver {
 public:
  // Written true before the updater relaunches the app; read and removed at
  // every launch.
  static constexpr std::string_view startedByUpdateKey = "StartedByUpdate";

  // `standardDefaults` is the app's standard suite; `clock` dates answers.
  SilentUpdateDriver(std::shared_ptr<DownloadedUpdate> downloaded,
                     std::shared_ptr<UserDefaults> standardDefaults, std::shared_ptr<Clock> clock)
      : downloaded_(std::move(downloaded)),
        standardDefaults_(std::move(standardDefaults)),
        clock_(std::move(clock)) {}

  bool isChecking() const { return isChecking_.get(); }
  const std::optional<UpdateCheckResult>& latest() const { return latest_.get(); }
  const std::shared_ptr<DownloadedUpdate>& downloaded() const { return downloaded_; }

  AutomaticCheckPermission permissionForAutomaticChecks() override;
  bool mayCheckForUpdates() override;
  void didFindValidUpdate(const UpdateItem& item) override;
  void didNotFindUpdate() override;
  void didFailToDownloadUpdate(const UpdateItem& item, std::exception_ptr error) override;
  // Records a failure unless the error is the updater's own code 1001 (no
  // update, or a cancelled cycle): another domain's 1001 is a failure too.
  void didFinishUpdateCycle(std::exception_ptr error) override;
  bool willInstallUpdateOnQuit(const UpdateItem& item, ImmediateInstall immediateInstall) override;
  // Throws what the defaults throw when "StartedByUpdate" cannot be stored:
  // the updater then does not relaunch.
  void willRelaunchApplication() override;

  void showUpdateFound(const UpdateItem& item, UpdateStage stage, Reply reply) override;
  void showReadyToInstallAndRelaunch(Reply reply) override;
  void showUpdateNotFound(Acknowledgement acknowledgement) override;
  void showUpdaterError(std::exception_ptr error, Acknowledgement acknowledgement) override;
  void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) override;

  // No windows, no record.
  void showDownloadInitiated() override {}
  void showDownloadDidReceiveExpectedContentLength(std::uint64_t) override {}
  void showDownloadDidReceiveData(std::uint64_t) override {}
  void showDownloadDidStartExtractingUpdate() override {}
  void showExtractionReceivedProgress(double) override {}
  void showInstallingUpdate(bool) override {}
  void dismissUpdateInstallation() override {}

 private:
  void hear(UpdateCheckResult::Answer answer);

  Observed<bool> isChecking_{false};
  Observed<std::optional<UpdateCheckResult>> latest_{std::nullopt};
  std::shared_ptr<DownloadedUpdate> downloaded_;
  std::shared_ptr<UserDefaults> standardDefaults_;
  std::shared_ptr<Clock> clock_;
};

}  // namespace kavori
