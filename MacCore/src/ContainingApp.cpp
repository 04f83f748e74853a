#include "MacCore/ContainingApp.hpp"

namespace kavori {
namespace {

std::filesystem::path withoutLastComponents(std::filesystem::path path, int count) {
  // "…/X.appex/" names the same folder as "…/X.appex".
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  for (int i = 0; i < count; ++i) path = path.parent_path();
  return path;
}

}  // namespace

ContainingApp::ContainingApp(PasskeyAssertionAnswered answered,
                             std::filesystem::path extensionBundle,
                             std::shared_ptr<Workspace> workspace)
    : answered_(std::move(answered)),
      appBundle_(withoutLastComponents(std::move(extensionBundle), 3)),
      workspace_(std::move(workspace)) {}

void ContainingApp::assertionAnswered() {
  answered_.post();
}

asio::awaitable<bool> ContainingApp::openInBackground() {
  return open(false);
}

asio::awaitable<bool> ContainingApp::openToSetUp() {
  return open(true);
}

asio::awaitable<bool> ContainingApp::open(bool activating) {
  return workspace_->openApplication(appBundle_, OpenConfiguration{activating});
}

}  // namespace kavori
