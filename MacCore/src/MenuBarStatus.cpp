#include "MacCore/MenuBarStatus.hpp"

namespace kavori {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

MenuBarStatus::Look MenuBarStatus::look() const {
  return std::holds_alternative<NeedsAttention>(value) ? Look::needsAttention : Look::ready;
}

MenuBarStatus::Icon MenuBarStatus::icon() const {
  return std::visit(Overloaded{[](const NeedsAttention&) { return Icon::muted; },
                               [](const UpdateWaiting&) { return Icon::updateBadge; },
                               [](const Ready&) { return Icon::plain; }},
                    value);
}

std::optional<NoticeFix> MenuBarStatus::fix() const {
  return std::visit(
      Overloaded{
          [](const NeedsAttention& status) -> std::optional<NoticeFix> {
            switch (status.attention) {
              case Attention::notSetUp:
              case Attention::sessionEnded:
                return NoticeFix::setUp;
              case Attention::providerOff:
                return NoticeFix::turnOnInSystemSettings;
            }
            return std::nullopt;
          },
          [](const UpdateWaiting&) -> std::optional<NoticeFix> { return NoticeFix::restart; },
          [](const Ready&) -> std::optional<NoticeFix> { return std::nullopt; }},
      value);
}

}  // namespace kavori
