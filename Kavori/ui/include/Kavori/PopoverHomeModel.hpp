#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>

#include "Kavori/HomeContent.hpp"
#include "Kavori/HomeSnapshot.hpp"
#include "Kavori/OrbadgeRows.hpp"
#include "Kavori/ViewModel.hpp"

namespace kavori {

class MenuBar;

// The popover's home page as the view draws it: the status (for the chip
// and the notice), the rows, the empty view, the footer's computer name,
// and the two actions of the page (the notice's fix and "Try again"). GUI
// thread only; it follows the menu-bar model on the core.
class PopoverHomeModel : public kavori::ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the app")
  // A StatusCode, for the notice.
  Q_PROPERTY(int status READ status NOTIFY changed)
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  Q_PROPERTY(bool needsAttention READ needsAttention NOTIFY changed)
  // The status chip's text for each look.
  Q_PROPERTY(QString readyWord READ readyWord CONSTANT)
  Q_PROPERTY(QString attentionWord READ attentionWord CONSTANT)
  Q_PROPERTY(kavori::OrbadgeRows* rows READ rows CONSTANT)
  Q_PROPERTY(Content content READ content NOTIFY changed)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
  Q_PROPERTY(QString emptyBody READ emptyBody NOTIFY changed)
  Q_PROPERTY(bool showsTryAgain READ showsTryAgain NOTIFY changed)
  Q_PROPERTY(bool retrying READ retrying NOTIFY changed)
  Q_PROPERTY(qreal listHeight READ listHeight NOTIFY changed)
  Q_PROPERTY(QString computerName READ computerName NOTIFY computerNameChanged)

 public:
  enum Content {
    List = static_cast<int>(HomeContent::Kind::list),
    Empty = static_cast<int>(HomeContent::Kind::empty),
    Nothing = static_cast<int>(HomeContent::Kind::nothing)
  };
  Q_ENUM(Content)

  // Where the model's values come from and where its actions go, on the core.
  struct Source {
    std::function<HomeSnapshot()> read;
    std::function<asio::awaitable<void>()> fix;
    std::function<asio::awaitable<void>()> tryAgain;

    static Source of(std::shared_ptr<MenuBar> menuBar);
  };

  // Follows `source` when it has a read; a model without one shows what it
  // is told (`show`).
  PopoverHomeModel(const CoreBridge& bridge, Source source, QObject* parent = nullptr);

  void show(const HomeSnapshot& snapshot);
  const HomeSnapshot& shown() const { return shown_; }
  // "" when the computer has none.
  void setComputerName(const QString& name);

  int status() const;
  bool ready() const;
  bool needsAttention() const;
  static QString readyWord();
  static QString attentionWord();
  OrbadgeRows* rows() { return &rows_; }
  Content content() const;
  QString emptyTitle() const;
  QString emptyBody() const;
  bool showsTryAgain() const;
  bool retrying() const { return shown_.retrying; }
  qreal listHeight() const;
  QString computerName() const { return computerName_; }

  Q_INVOKABLE void fix();
  Q_INVOKABLE void tryAgain();

 Q_SIGNALS:
  void changed();
  void computerNameChanged();

 private:
  Source source_;
  HomeSnapshot shown_;
  OrbadgeRows rows_;
  QString computerName_;
};

}  // namespace kavori
