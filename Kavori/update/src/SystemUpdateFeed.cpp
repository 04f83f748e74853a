#include "Kavori/SystemUpdateFeed.hpp"

#include <exception>

#include "platform/Log.hpp"

namespace kavori {
namespace {

std::string logSubsystem(const PlistDictionary& info) {
  const auto identifier = info.find("CFBundleIdentifier");
  const auto* text = identifier == info.end() ? nullptr : identifier->second.asString();
  return text ? *text : "org.kavori.macos";
}

}  // namespace

std::shared_ptr<SystemUpdateFeed> SystemUpdateFeed::make(
    const Bundle& host, std::shared_ptr<DownloadedUpdate> downloaded,
    std::shared_ptr<UserDefaults> standardDefaults, std::shared_ptr<Clock> clock,
    const MakeUpdater& makeUpdater) {
  const auto info = host.infoDictionary().value_or(PlistDictionary{});
  const auto entry = info.find(std::string(feedURLKey));
  const auto* feedURL = entry == info.end() ? nullptr : entry->second.asString();
  if (!feedURL || feedURL->empty()) return nullptr;

  std::shared_ptr<SystemUpdateFeed> feed(new SystemUpdateFeed(std::make_unique<SilentUpdateDriver>(
      std::move(downloaded), std::move(standardDefaults), std::move(clock))));
  feed->updater_ = makeUpdater(*feedURL, *feed->driver_);
  try {
    feed->updater_->start();
  } catch (const std::exception& error) {
    UnifiedLog::logger(logSubsystem(info), "SelfUpdate")
        .error("Updater did not start: {}", {pub(error.what())});
  }
  return feed;
}

void SystemUpdateFeed::checkInBackground() {
  if (updater_->canCheckForUpdates() && !updater_->sessionInProgress()) {
    updater_->checkForUpdatesInBackground();
  }
}

}  // namespace kavori
