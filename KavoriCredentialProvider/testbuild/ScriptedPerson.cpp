#include "ScriptedPerson.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

namespace kavori {

void ScriptedPerson::show(const ProviderRequests::Snapshot& snapshot,
                          const std::shared_ptr<ProviderRequests>& requests) {
  if (!hasScreen(snapshot)) return;
  nlohmann::json script = nlohmann::json::object();
  if (std::ifstream in(file_); in) script = nlohmann::json::parse(in, nullptr, false);
  if (!script.is_object()) script = nlohmann::json::object();
  // A person who looks and does nothing: the screen stays.
  if (script.value("press", "") == "nothing") return;
  // Pressed after this snapshot was handed over, as a person would.
  if (snapshot.choice) {
    const auto pick = script.find("choose");
    if (pick != script.end() && pick->is_number_unsigned() &&
        pick->get<std::size_t>() < snapshot.choice->identities.size()) {
      requests->choose(snapshot.choice->identities[pick->get<std::size_t>()], *snapshot.choice);
    } else {
      requests->dismiss();
    }
    return;
  }
  if (snapshot.step.kind() == ProviderStep::Case::noSession &&
      script.value("press", "") == "Set up") {
    if (!snapshot.openingSetup) {
      setUp_ = Task<void>::spawn(
          core_, [requests]() -> asio::awaitable<void> { co_await requests->setUp(); });
    }
    return;
  }
  requests->dismiss();
}

}  // namespace kavori
