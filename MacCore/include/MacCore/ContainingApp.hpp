#pragma once

#include <asio/awaitable.hpp>

#include <filesystem>
#include <memory>

#include "MacCore/MenuBarApp.hpp"
#include "MacCore/PasskeyAssertionAnswered.hpp"
#include "platform/Workspace.hpp"

namespace kavori {

// The app that contains the extension: the extension's bundle lies in
// "<app>/Contents/PlugIns/", so the app's bundle is three folders up.
class ContainingApp final : public MenuBarApp {
 public:
  // `extensionBundle` is the running extension's own bundle.
  ContainingApp(PasskeyAssertionAnswered answered, std::filesystem::path extensionBundle,
                std::shared_ptr<Workspace> workspace);

  const PasskeyAssertionAnswered& answered() const { return answered_; }
  // The extension bundle's path without its last three components.
  const std::filesystem::path& appBundle() const { return appBundle_; }

  void assertionAnswered() override;
  asio::awaitable<bool> openInBackground() override;
  asio::awaitable<bool> openToSetUp() override;

 private:
  // False when the app cannot be started (moved, deleted, not runnable).
  asio::awaitable<bool> open(bool activating);

  PasskeyAssertionAnswered answered_;
  std::filesystem::path appBundle_;
  std::shared_ptr<Workspace> workspace_;
};

}  // namespace kavori
