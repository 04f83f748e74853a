#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "Kavori/Announcer.hpp"
#include "Kavori/CopyMark.hpp"
#include "Kavori/DetailedDiagnosticsPresentation.hpp"
#include "Kavori/LocalDates.hpp"
#include "Kavori/Pasteboard.hpp"
#include "Kavori/SettingsPresentation.hpp"
#include "Kavori/SettingsSource.hpp"
#include "Kavori/UIStrings.hpp"
#include "Kavori/UpdateLinePresentation.hpp"
#include "Kavori/ViewModel.hpp"
#include "platform/Clock.hpp"

namespace kavori {

// The popover's settings page, its detailed-diagnostics row and its update
// line: what they show of the app and the actions they hand to the core.
// One for the app's life; the page tells it when it is shown and hidden, as
// the row's copy mark and the update line's announcement live only while
// the page is shown. GUI thread only.
class PopoverSettingsModel : public kavori::ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the composition")

  // Header.
  Q_PROPERTY(QString synced READ synced NOTIFY changed)
  // This computer's card.
  Q_PROPERTY(bool hasPerson READ hasPerson NOTIFY changed)
  Q_PROPERTY(QString personName READ personName NOTIFY changed)
  Q_PROPERTY(QString personInitials READ personInitials NOTIFY changed)
  Q_PROPERTY(QString hostName READ hostName NOTIFY changed)
  Q_PROPERTY(QString hostLine READ hostLine NOTIFY changed)
  Q_PROPERTY(bool offersSignOut READ offersSignOut NOTIFY changed)
  // Open at login.
  Q_PROPERTY(bool openAtLogin READ openAtLogin NOTIFY changed)
  Q_PROPERTY(bool loginItemRefused READ loginItemRefused NOTIFY changed)
  Q_PROPERTY(bool offersLoginItems READ offersLoginItems NOTIFY changed)
  // Detailed diagnostics.
  Q_PROPERTY(bool diagnosticsOffered READ diagnosticsOffered NOTIFY changed)
  Q_PROPERTY(bool diagnosticsOn READ diagnosticsOn NOTIFY changed)
  Q_PROPERTY(QString diagnosticsEnds READ diagnosticsEnds NOTIFY changed)
  Q_PROPERTY(QString reference READ reference NOTIFY changed)
  Q_PROPERTY(bool referenceCopied READ referenceCopied NOTIFY changed)
  // The update line.
  Q_PROPERTY(int updateLayout READ updateLayout NOTIFY changed)
  Q_PROPERTY(QString updateText READ updateText NOTIFY changed)
  Q_PROPERTY(bool updateSpinner READ updateSpinner NOTIFY changed)
  Q_PROPERTY(QString updateAccessibleLabel READ updateAccessibleLabel NOTIFY changed)
  Q_PROPERTY(QString updateAccessibleValue READ updateAccessibleValue NOTIFY changed)
  Q_PROPERTY(QString versionTooltip READ versionTooltip NOTIFY changed)

 public:
  // UpdateLinePresentation::Layout, for the views.
  enum UpdateLayout { CheckButton, UpdateButton, Status };
  Q_ENUM(UpdateLayout)

  // The desktop's parts the page uses; each must outlive the model.
  struct Platform {
    Clock& clock;
    Announcer& announcer;
    Pasteboard& pasteboard;
    // Dates in the person's locale and time zone, as they are set when the
    // page is shown.
    std::function<LocalDates()> dates;
    VersionTexts version;
    // This computer's own name; empty when it has none. Read at every showing.
    std::function<std::string()> hostName;
    // Opens an address in the person's browser.
    std::function<void(const std::string& address)> openURL;
    // Whether the desktop has a page of startup applications, asked at every
    // showing, and opening it.
    std::function<bool()> hasLoginItems;
    std::function<void()> openLoginItems;
    // The app's one way to quit.
    std::function<void()> requestQuit;
  };

  // `source` lives on the core; `bridge` must outlive the model.
  PopoverSettingsModel(const CoreBridge& bridge, std::shared_ptr<SettingsSource> source,
                       Platform platform, QObject* parent = nullptr);

  QString synced() const;
  bool hasPerson() const { return page_.person.has_value(); }
  QString personName() const;
  QString personInitials() const;
  QString hostName() const { return QString::fromStdString(page_.hostName); }
  QString hostLine() const { return QString::fromStdString(page_.hostLine); }
  bool offersSignOut() const { return page_.offersSignOut; }
  bool openAtLogin() const { return page_.openAtLogin; }
  bool loginItemRefused() const { return page_.loginItemRefused; }
  bool offersLoginItems() const { return hasLoginItems_; }
  bool diagnosticsOffered() const { return row_.offered; }
  bool diagnosticsOn() const { return row_.on; }
  QString diagnosticsEnds() const { return QString::fromStdString(row_.endsText); }
  QString reference() const { return QString::fromStdString(row_.reference); }
  bool referenceCopied() const { return row_.copied; }
  int updateLayout() const;
  // The views' value of a layout.
  static int layoutOf(UpdateLinePresentation::Layout layout);
  QString updateText() const { return QString::fromStdString(update_.text); }
  bool updateSpinner() const { return update_.spinner; }
  QString updateAccessibleLabel() const { return QString::fromStdString(update_.accessibleLabel); }
  QString updateAccessibleValue() const { return QString::fromStdString(update_.accessibleValue); }
  QString versionTooltip() const { return QString::fromStdString(update_.tooltip); }

  // A page appears and goes. Pages may overlap: one made while the last is
  // still on its way out.
  Q_INVOKABLE void pageShown();
  Q_INVOKABLE void pageHidden();

  // Signs out on the core; `signedOut` follows once signing out has returned.
  Q_INVOKABLE void signOut();
  Q_INVOKABLE void setOpenAtLogin(bool on);
  Q_INVOKABLE void openLoginItems();
  Q_INVOKABLE void turnDetailedDiagnostics(bool on);
  // Puts the shown reference code on the clipboard, shows the check mark for
  // 2 s and announces "Copied"; nothing when the clipboard refuses it.
  Q_INVOKABLE void copyReference();
  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void updateAndRestart();
  Q_INVOKABLE void openTermsOfUse();
  Q_INVOKABLE void openPrivacyPolicy();
  Q_INVOKABLE void quit();

 Q_SIGNALS:
  void changed();
  void signedOut();

 private:
  void apply(SettingsSnapshot snapshot);
  void present();
  void openPage(URL PublishedPages::*page);

  std::shared_ptr<SettingsSource> source_;
  Platform platform_;
  // The app's string table.
  UIStrings texts_;
  SettingsSnapshot snapshot_;
  LocalDates dates_;
  int pagesShown_ = 0;
  std::string hostName_;
  bool hasLoginItems_ = false;
  CopyMark copyMark_;
  UpdateLineAnnouncement announcement_;
  SettingsPresentation page_;
  DetailedDiagnosticsPresentation row_;
  UpdateLinePresentation update_;
};

}  // namespace kavori
