#include "Kavori/HeadlessSetupWindowHost.hpp"

#include "Kavori/AppLog.hpp"

namespace kavori {

HeadlessSetupWindowHost::HeadlessSetupWindowHost(std::function<void()> openPopover)
    : openPopover_(std::move(openPopover)), logger_(AppLog::logger("SetupWindow")) {}

void HeadlessSetupWindowHost::show(Window window, std::shared_ptr<Setup>) {
  logger_.notice("This build has no setup view: the setup window closes at once");
  if (closed_) closed_(window);
}

void HeadlessSetupWindowHost::openPopover() {
  if (openPopover_)
    openPopover_();
  else
    logger_.notice("This build has no popover to open");
}

}  // namespace kavori
