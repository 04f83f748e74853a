#include "KavoriCredentialProvider/ModuleStepScreens.hpp"

#include <asio/post.hpp>

#include <string>
#include <utility>
#include <vector>

#include "KavoriCredentialProvider/StepViewModuleError.hpp"

namespace kavori {

// What the view's presses act on, on the core executor. Shared with the
// presses in flight, so one posted after the screens went finds it still.
class ModuleStepScreens::Presses final : public std::enable_shared_from_this<Presses> {
 public:
  explicit Presses(Executor core) : core_(std::move(core)) {}

  static KavoriStepActions actions(Presses* presses) {
    return KavoriStepActions{presses, &Presses::choosePressed, &Presses::setUpPressed,
                             &Presses::dismissPressed};
  }

  // Takes the snapshot the view is about to draw; gives its serial.
  std::uint64_t shown(const ProviderRequests::Snapshot& snapshot,
                      const std::shared_ptr<ProviderRequests>& requests) {
    ++serial_;
    if (snapshot.choice != snapshot_.choice) choiceSince_ = serial_;
    snapshot_ = snapshot;
    requests_ = requests;
    return serial_;
  }

 private:
  // Called on the view's thread: each press is only posted.
  static void choosePressed(void* context, std::uint64_t serial, std::size_t index) {
    post(context, [serial, index](Presses& presses) { presses.choose(serial, index); });
  }
  static void setUpPressed(void* context, std::uint64_t serial) {
    post(context, [serial](Presses& presses) { presses.setUp(serial); });
  }
  static void dismissPressed(void* context, std::uint64_t) {
    post(context, [](Presses& presses) { presses.dismiss(); });
  }
  template <typename Press>
  static void post(void* context, Press press) {
    const std::shared_ptr<Presses> presses = static_cast<Presses*>(context)->shared_from_this();
    asio::post(presses->core_, [presses, press = std::move(press)] { press(*presses); });
  }

  // A row pressed on a screen drawn before the current choice was offered
  // picks nothing: its index belongs to another list.
  void choose(std::uint64_t serial, std::size_t index) {
    const auto requests = requests_.lock();
    if (!requests || !snapshot_.choice || serial < choiceSince_) return;
    const ProviderChoice& choice = *snapshot_.choice;
    if (index >= choice.identities.size()) return;
    requests->choose(choice.identities[index], choice);
  }

  // Only while the signed-out screen is up: a press that arrives after it
  // gave way (the app did not open) opens nothing again.
  void setUp(std::uint64_t serial) {
    const auto requests = requests_.lock();
    if (!requests || serial != serial_ || snapshot_.choice ||
        snapshot_.step.kind() != ProviderStep::Case::noSession || snapshot_.openingSetup)
      return;
    setUp_ = Task<void>::spawn(
        core_, [requests]() -> asio::awaitable<void> { co_await requests->setUp(); });
  }

  void dismiss() {
    if (const auto requests = requests_.lock()) requests->dismiss();
  }

  Executor core_;
  std::weak_ptr<ProviderRequests> requests_;
  ProviderRequests::Snapshot snapshot_;
  std::uint64_t serial_ = 0;
  std::uint64_t choiceSince_ = 0;
  Task<void> setUp_;
};

std::filesystem::path ModuleStepScreens::besideTheProgram() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path(".") : program.parent_path()) / "KavoriProviderStepView.so";
}

ModuleStepScreens::ModuleStepScreens(Executor core, std::filesystem::path module)
    : module_(std::move(module)),
      logger_("org.kavori.app", "CredentialProvider"),
      presses_(std::make_shared<Presses>(std::move(core))) {}

ModuleStepScreens::~ModuleStepScreens() {
  close();
}

bool ModuleStepScreens::openView() {
  try {
    if (!library_) library_.emplace(StepViewModuleLibrary::open(module_));
    const KavoriStepActions actions = Presses::actions(presses_.get());
    char error[512] = "";
    view_ = library_->module().open(&actions, nullptr, error, sizeof error);
    if (!view_)
      throw StepViewModuleError(StepViewModuleErrorCase::cannotShow,
                                std::string("The step view cannot be shown: ") + error);
    return true;
  } catch (const StepViewModuleError& e) {
    logger_.error("{}; the request ends as failed", {pub(e.description())});
    return false;
  }
}

void ModuleStepScreens::show(const ProviderRequests::Snapshot& snapshot,
                             const std::shared_ptr<ProviderRequests>& requests) {
  if (failed_) return;
  // Nothing to show and no window yet: the module is not even loaded.
  if (!view_ && !hasScreen(snapshot)) return;
  if (!view_ && !openView()) {
    failed_ = true;
    requests->refuse(ProviderRequestEnd::Reason::failed);
    return;
  }

  // The texts live until `show` has copied them.
  std::vector<KavoriStepIdentity> identities;
  if (snapshot.choice) {
    for (const ProviderIdentity& identity : snapshot.choice->identities) {
      identities.push_back(KavoriStepIdentity{
          identity.organization.c_str(), identity.jobTitle ? identity.jobTitle->c_str() : nullptr,
          identity.email ? identity.email->c_str() : nullptr});
    }
  }
  int step = KAVORI_STEP_SIGNING_IN;
  switch (snapshot.step.kind()) {
    case ProviderStep::Case::signingIn:
      step = KAVORI_STEP_SIGNING_IN;
      break;
    case ProviderStep::Case::noSession:
      step = KAVORI_STEP_NO_SESSION;
      break;
    case ProviderStep::Case::setupUnavailable:
      step = KAVORI_STEP_SETUP_UNAVAILABLE;
      break;
    case ProviderStep::Case::noPasskey:
      step = KAVORI_STEP_NO_PASSKEY;
      break;
  }
  const KavoriStepState state{
      .serial = presses_->shown(snapshot, requests),
      .step = step,
      .noPasskeyRpId = snapshot.step.rpId() ? snapshot.step.rpId()->c_str() : nullptr,
      .hasChoice = snapshot.choice ? 1 : 0,
      .choiceRpId = snapshot.choice ? snapshot.choice->rpId.c_str() : nullptr,
      .identities = identities.data(),
      .identityCount = identities.size(),
      .openingSetup = snapshot.openingSetup ? 1 : 0};
  library_->module().show(view_, &state);
}

void ModuleStepScreens::close() {
  if (!view_) return;
  // Joins the view's thread: no press is made after this.
  library_->module().close(std::exchange(view_, nullptr));
}

}  // namespace kavori
