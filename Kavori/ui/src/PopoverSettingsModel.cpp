#include "Kavori/PopoverSettingsModel.hpp"

#include <QPointer>

#include <utility>
#include <variant>

#include "Kavori/UIText.hpp"

namespace kavori {

PopoverSettingsModel::PopoverSettingsModel(const CoreBridge& bridge,
                                           std::shared_ptr<SettingsSource> source,
                                           Platform platform, QObject* parent)
    : ViewModel(bridge, parent),
      source_(std::move(source)),
      platform_(std::move(platform)),
      texts_([](std::string_view text) { return uiText(text).toStdString(); }),
      dates_(platform_.dates()),
      copyMark_(bridge, platform_.clock, [this] { present(); }) {
  present();
  const std::shared_ptr<SettingsSource> read = source_;
  follow<SettingsSnapshot>([read] { return read->settings(); },
                           [this](SettingsSnapshot snapshot) { apply(std::move(snapshot)); });
}

QString PopoverSettingsModel::synced() const {
  return page_.synced ? QString::fromStdString(*page_.synced) : QString();
}

QString PopoverSettingsModel::personName() const {
  return page_.person ? QString::fromStdString(page_.person->name) : QString();
}

QString PopoverSettingsModel::personInitials() const {
  return page_.person ? QString::fromStdString(page_.person->initials) : QString();
}

int PopoverSettingsModel::updateLayout() const {
  return layoutOf(update_.layout);
}

int PopoverSettingsModel::layoutOf(UpdateLinePresentation::Layout layout) {
  using Layout = UpdateLinePresentation::Layout;
  switch (layout) {
    case Layout::checkButton:
      return CheckButton;
    case Layout::updateButton:
      return UpdateButton;
    case Layout::status:
      break;
  }
  return Status;
}

void PopoverSettingsModel::apply(SettingsSnapshot snapshot) {
  snapshot_ = std::move(snapshot);
  // The ends line has gone: so has its mark.
  if (!std::holds_alternative<DetailedDiagnosticsSwitch::TurnedOn>(
          snapshot_.detailedDiagnostics.value)) {
    copyMark_.clear();
  }
  if (pagesShown_ > 0) {
    if (const auto text = announcement_.shown(snapshot_.updateLine)) {
      platform_.announcer.announce(texts_(*text));
    }
  }
  present();
}

void PopoverSettingsModel::present() {
  page_ = presentSettings(snapshot_, hostName_, platform_.clock.now(), dates_, texts_);
  row_ =
      presentDetailedDiagnostics(snapshot_.detailedDiagnostics, copyMark_.copied(), dates_, texts_);
  update_ = presentUpdateLine(snapshot_.updateLine, platform_.version, texts_);
  Q_EMIT changed();
}

void PopoverSettingsModel::pageShown() {
  ++pagesShown_;
  hostName_ = platform_.hostName ? platform_.hostName() : std::string();
  dates_ = platform_.dates();
  hasLoginItems_ = platform_.hasLoginItems && platform_.openLoginItems && platform_.hasLoginItems();
  copyMark_.clear();
  announcement_.hidden();
  announcement_.shown(snapshot_.updateLine);
  present();
}

void PopoverSettingsModel::pageHidden() {
  // A page that goes while the next is already shown (it was still fading
  // out) leaves the shown one as it is.
  if (pagesShown_ == 0 || --pagesShown_ > 0) return;
  announcement_.hidden();
  copyMark_.clear();
}

void PopoverSettingsModel::signOut() {
  const std::shared_ptr<SettingsSource> source = source_;
  auto action = [source] { return source->signOut(); };
  auto done = [model = QPointer<PopoverSettingsModel>(this)] {
    if (model) Q_EMIT model->signedOut();
  };
  bridge().post(std::move(action), std::move(done));
}

void PopoverSettingsModel::setOpenAtLogin(bool on) {
  const std::shared_ptr<SettingsSource> source = source_;
  perform([source, on] { return source->setOpenAtLogin(on); });
}

void PopoverSettingsModel::openLoginItems() {
  if (platform_.openLoginItems) platform_.openLoginItems();
}

void PopoverSettingsModel::turnDetailedDiagnostics(bool on) {
  const std::shared_ptr<SettingsSource> source = source_;
  perform([source, on] { return source->turnDetailedDiagnostics(on); });
}

void PopoverSettingsModel::copyReference() {
  if (!row_.on) return;
  const std::string reference = row_.reference;
  if (!platform_.pasteboard.setString(reference)) return;
  copyMark_.copy(reference);
  platform_.announcer.announce(texts_("Copied"));
}

void PopoverSettingsModel::checkForUpdates() {
  const std::shared_ptr<SettingsSource> source = source_;
  perform([source]() -> asio::awaitable<void> {
    source->checkForUpdates();
    co_return;
  });
}

void PopoverSettingsModel::updateAndRestart() {
  const std::shared_ptr<SettingsSource> source = source_;
  perform([source]() -> asio::awaitable<void> {
    source->updateAndRestart();
    co_return;
  });
}

void PopoverSettingsModel::openTermsOfUse() {
  openPage(&PublishedPages::termsOfUse);
}

void PopoverSettingsModel::openPrivacyPolicy() {
  openPage(&PublishedPages::privacyPolicy);
}

void PopoverSettingsModel::openPage(URL PublishedPages::*page) {
  const std::shared_ptr<SettingsSource> source = source_;
  auto ask = [source] { return source->pages(); };
  // The address is looked up at every click, so the newest answer serves.
  auto open = [model = QPointer<PopoverSettingsModel>(this), page](PublishedPages pages) {
    if (model && model->platform_.openURL) model->platform_.openURL((pages.*page).absoluteString());
  };
  bridge().post(std::move(ask), std::move(open));
}

void PopoverSettingsModel::quit() {
  if (platform_.requestQuit) platform_.requestQuit();
}

}  // namespace kavori
