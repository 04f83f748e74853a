#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Kavori/DownloadedUpdate.hpp"
#include "Kavori/SilentUpdateDriver.hpp"
#include "Kavori/Updater.hpp"
#include "MacCore/UpdateFeed.hpp"
#include "platform/Bundle.hpp"
#include "platform/Clock.hpp"
#include "platform/UserDefaults.hpp"

namespace kavori {

// The app's update feed over the updater and its silent driver. Exists only
// when the bundle names a feed. Used on the core executor.
class SystemUpdateFeed final : public UpdateFeed {
 public:
  // The information property list's key of the feed's address.
  static constexpr std::string_view feedURLKey = "UpdateFeedURL";
  // Makes the updater for a feed address, driven by `driver` (which outlives it).
  using MakeUpdater =
      std::function<std::unique_ptr<Updater>(const std::string& feedURL, UpdateDriver& driver)>;

  // Nothing when `host`'s information property list has no feed key, or its
  // value is no text or empty. Otherwise the feed, whose updater is started
  // here: when it does not start, that is logged once and the feed still
  // exists but never hears of a check.
  static std::shared_ptr<SystemUpdateFeed> make(const Bundle& host,
                                                std::shared_ptr<DownloadedUpdate> downloaded,
                                                std::shared_ptr<UserDefaults> standardDefaults,
                                                std::shared_ptr<Clock> clock,
                                                const MakeUpdater& makeUpdater);

  bool isChecking() const override { return driver_->isChecking(); }
  std::optional<UpdateCheckResult> latest() const override { return driver_->latest(); }
  // A silent check when the updater can check and no session runs; else nothing.
  void checkInBackground() override;
  // Lets the updater install a ready update as the app quits.
  void applicationWillTerminate() { updater_->applicationWillTerminate(); }

  SilentUpdateDriver& driver() { return *driver_; }

 private:
  explicit SystemUpdateFeed(std::unique_ptr<SilentUpdateDriver> driver)
      : driver_(std::move(driver)) {}

  // Declared first: the updater holds the driver and goes before it.
  std::unique_ptr<SilentUpdateDriver> driver_;
  std::unique_ptr<Updater> updater_;
};

}  // namespace kavori
