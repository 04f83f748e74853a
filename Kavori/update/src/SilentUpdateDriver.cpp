#include "Kavori/SilentUpdateDriver.hpp"

#include <string>

#include "Kavori/UpdaterError.hpp"

namespace kavori {
namespace {

// The updater's own 1001 ends a cycle that found nothing to install: no
// failure. A 1001 of any other domain is one.
bool isUpdatersNoUpdate(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    const auto object = e.errorObject();
    return object && object->domain == UpdaterError::domain &&
           object->code == static_cast<std::int64_t>(UpdaterErrorCase::noUpdate);
  } catch (...) {
    return false;
  }
}

}  // namespace

AutomaticCheckPermission SilentUpdateDriver::permissionForAutomaticChecks() {
  return {.automaticChecks = true, .sendsSystemProfile = false};
}

bool SilentUpdateDriver::mayCheckForUpdates() {
  isChecking_.set(true);
  return true;
}

void SilentUpdateDriver::didFindValidUpdate(const UpdateItem&) {
  hear(UpdateCheckResult::Answer::found);
}

void SilentUpdateDriver::didNotFindUpdate() {
  hear(UpdateCheckResult::Answer::upToDate);
}

void SilentUpdateDriver::didFailToDownloadUpdate(const UpdateItem&, std::exception_ptr) {
  hear(UpdateCheckResult::Answer::failed);
}

void SilentUpdateDriver::didFinishUpdateCycle(std::exception_ptr error) {
  isChecking_.set(false);
  if (error && !isUpdatersNoUpdate(error)) hear(UpdateCheckResult::Answer::failed);
}

bool SilentUpdateDriver::willInstallUpdateOnQuit(const UpdateItem&,
                                                 ImmediateInstall immediateInstall) {
  downloaded_->keep(std::move(immediateInstall));
  return true;
}

void SilentUpdateDriver::willRelaunchApplication() {
  standardDefaults_->set(std::string(startedByUpdateKey), PlistValue(true));
}

void SilentUpdateDriver::showUpdateFound(const UpdateItem&, UpdateStage stage, Reply reply) {
  if (stage != UpdateStage::installing) {
    // The updater downloads and prepares it without a word.
    reply(UpdateChoice::install);
    return;
  }
  downloaded_->keep([reply = std::move(reply)] { reply(UpdateChoice::install); });
}

void SilentUpdateDriver::showReadyToInstallAndRelaunch(Reply reply) {
  downloaded_->keep([reply = std::move(reply)] { reply(UpdateChoice::install); });
}

void SilentUpdateDriver::showUpdateNotFound(Acknowledgement acknowledgement) {
  acknowledgement();
}

void SilentUpdateDriver::showUpdaterError(std::exception_ptr, Acknowledgement acknowledgement) {
  acknowledgement();
}

void SilentUpdateDriver::showUpdateInstalledAndRelaunched(bool, Acknowledgement acknowledgement) {
  acknowledgement();
}

void SilentUpdateDriver::hear(UpdateCheckResult::Answer answer) {
  isChecking_.set(false);
  latest_.set(UpdateCheckResult{answer, clock_->now()});
}

}  // namespace kavori
