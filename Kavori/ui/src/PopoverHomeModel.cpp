#include "Kavori/PopoverHomeModel.hpp"

#include "Kavori/OrbadgeListLayout.hpp"
#include "Kavori/PopoverTexts.hpp"
#include "Kavori/StatusCode.hpp"
#include "Kavori/UIText.hpp"
#include "MacCore/MenuBar.hpp"

namespace kavori {

PopoverHomeModel::Source PopoverHomeModel::Source::of(std::shared_ptr<MenuBar> menuBar) {
  auto read = [menuBar] {
    const MenuBarSnapshot& shown = menuBar->shown();
    return HomeSnapshot{shown.status, shown.orbadges, menuBar->emptyList(), menuBar->retrying()};
  };
  return {.read = std::move(read),
          .fix = [menuBar] { return menuBar->fix(); },
          .tryAgain = [menuBar] { return menuBar->tryAgain(); }};
}

PopoverHomeModel::PopoverHomeModel(const CoreBridge& bridge, Source source, QObject* parent)
    : ViewModel(bridge, parent), source_(std::move(source)) {
  if (source_.read)
    follow<HomeSnapshot>(source_.read, [this](HomeSnapshot snapshot) { show(snapshot); });
}

void PopoverHomeModel::show(const HomeSnapshot& snapshot) {
  if (snapshot == shown_) return;
  shown_ = snapshot;
  rows_.update(shown_.orbadges);
  Q_EMIT changed();
}

void PopoverHomeModel::setComputerName(const QString& name) {
  if (name == computerName_) return;
  computerName_ = name;
  Q_EMIT computerNameChanged();
}

int PopoverHomeModel::status() const {
  return StatusCode::of(shown_.status);
}

bool PopoverHomeModel::ready() const {
  return std::holds_alternative<MenuBarStatus::Ready>(shown_.status.value);
}

bool PopoverHomeModel::needsAttention() const {
  return shown_.status.look() == MenuBarStatus::Look::needsAttention;
}

QString PopoverHomeModel::readyWord() {
  return uiText(PopoverTexts::statusWord(MenuBarStatus::Look::ready));
}

QString PopoverHomeModel::attentionWord() {
  return uiText(PopoverTexts::statusWord(MenuBarStatus::Look::needsAttention));
}

PopoverHomeModel::Content PopoverHomeModel::content() const {
  return static_cast<Content>(HomeContent::of(!shown_.orbadges.empty(), shown_.emptyList).kind);
}

QString PopoverHomeModel::emptyTitle() const {
  const HomeContent content = HomeContent::of(!shown_.orbadges.empty(), shown_.emptyList);
  return content.reason ? uiText(PopoverTexts::emptyTitle(*content.reason)) : QString();
}

QString PopoverHomeModel::emptyBody() const {
  const HomeContent content = HomeContent::of(!shown_.orbadges.empty(), shown_.emptyList);
  return content.reason ? uiText(PopoverTexts::emptyBody(*content.reason)) : QString();
}

bool PopoverHomeModel::showsTryAgain() const {
  const HomeContent content = HomeContent::of(!shown_.orbadges.empty(), shown_.emptyList);
  return content.reason == EmptyList::couldNotLoad;
}

qreal PopoverHomeModel::listHeight() const {
  return OrbadgeListLayout::height(shown_.orbadges.size());
}

void PopoverHomeModel::fix() {
  if (!source_.fix) return;
  perform([fix = source_.fix] { return fix(); });
}

void PopoverHomeModel::tryAgain() {
  if (!source_.tryAgain) return;
  perform([tryAgain = source_.tryAgain] { return tryAgain(); });
}

}  // namespace kavori
