#include "ProviderStepView/ProviderStepView.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kavori {

namespace {

// Every fixed text is a key of the view's translation context; texts of a
// relying party or an identity are shown as they are.
QString text(const char* key) {
  return QCoreApplication::translate("ProviderStepView", key);
}

QString fromUTF8(const std::string& value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// The two text styles the sheet uses, in points of the platform's own size.
QFont headlineFont() {
  QFont font = QGuiApplication::font();
  font.setPixelSize(13);
  font.setWeight(QFont::DemiBold);
  return font;
}

QFont subheadlineFont() {
  QFont font = QGuiApplication::font();
  font.setPixelSize(11);
  return font;
}

QLabel* label(const QString& value, const char* name, const QFont& font) {
  auto* label = new QLabel(value);
  label->setObjectName(name);
  label->setFont(font);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLayout* titleBlock(const QString& headline, const QString& body) {
  auto* block = new QVBoxLayout;
  block->setContentsMargins(0, 0, 0, 0);
  block->setSpacing(10);
  for (QLabel* line :
       {label(headline, "headline", headlineFont()), label(body, "body", subheadlineFont())}) {
    line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    block->addWidget(line);
  }
  return block;
}

enum class ButtonStyle { standard, prominent };

QPushButton* button(const QString& title, const char* name, ButtonStyle style) {
  auto* button = new QPushButton(title);
  button->setObjectName(name);
  // The sheet's large controls.
  button->setMinimumHeight(28);
  if (style == ButtonStyle::prominent) {
    // Filled with the accent colour while it can be pressed; a disabled
    // button keeps the style's dimmed look.
    QPalette palette = button->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::Button, palette.color(group, QPalette::Highlight));
      palette.setColor(group, QPalette::ButtonText,
                       palette.color(group, QPalette::HighlightedText));
    }
    button->setPalette(palette);
  }
  return button;
}

// A key anywhere in the sheet presses the button, unless it is disabled.
// The shortcut belongs to the button, so it goes with it; it presses at once
// (a button's own shortcut would press a moment later, on a timer).
void pressedBy(Qt::Key key, QPushButton* button) {
  auto* shortcut = new QShortcut(QKeySequence(key), button);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
}

// The default action: Return.
void pressedByReturn(QPushButton* button) {
  button->setDefault(true);
  pressedBy(Qt::Key_Return, button);
}

// A stack of buttons with 6 points above it.
QVBoxLayout* buttonStack() {
  auto* stack = new QVBoxLayout;
  stack->setContentsMargins(0, 6, 0, 0);
  stack->setSpacing(8);
  return stack;
}

// A button whose label is a stack of lines: it is as tall as its lines need
// at the width it is given.
class RowButton final : public QPushButton {
 public:
  QSize sizeHint() const override { return layout()->totalSizeHint(); }
  QSize minimumSizeHint() const override { return layout()->totalMinimumSize(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
};

QPushButton* identityRow(const ProviderStepState::Identity& identity, std::size_t index) {
  auto* row = new RowButton;
  row->setObjectName(QStringLiteral("identity-%1").arg(index));
  row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  auto* lines = new QVBoxLayout(row);
  lines->setSpacing(4);
  // 4 points around the lines, inside the button's own frame.
  const int inset = 4 + row->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, row);
  lines->setContentsMargins(inset + 2, inset, inset + 2, inset);

  QStringList spoken;
  auto add = [&](const std::string& value, const char* name, const QFont& font) {
    QLabel* line = label(fromUTF8(value), name, font);
    line->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // The row is one button: its lines take no clicks and no focus.
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    lines->addWidget(line);
    spoken << line->text();
    return line;
  };
  add(identity.organization, "organization", headlineFont());
  if (identity.jobTitle && !identity.jobTitle->empty())
    add(*identity.jobTitle, "jobTitle", subheadlineFont());
  if (identity.email && !identity.email->empty()) {
    QLabel* email = add(*identity.email, "email", subheadlineFont());
    QPalette palette = email->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    email->setPalette(palette);
  }
  row->setAccessibleName(spoken.join(QStringLiteral(", ")));
  return row;
}

}  // namespace

class ProviderStepView::Window final : public QWidget {
 public:
  explicit Window(std::function<void()> closed) : closed_(std::move(closed)) {
    setObjectName("providerStepSheet");
    setWindowFlag(Qt::Dialog);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSizeConstraint(QLayout::SetNoConstraint);
  }

  // Replaces the screen; the old one goes with the next turn of the event
  // loop, so a press that is still being delivered finds its button.
  QWidget* replaceContent() {
    if (content_) {
      content_->hide();
      content_->setParent(nullptr);
      content_->deleteLater();
    }
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    return content_;
  }

  QWidget* content() const { return content_; }

 protected:
  // The person closed the sheet: the request is left, as when the system
  // takes its sheet away.
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    closed_();
  }

 private:
  std::function<void()> closed_;
  QPointer<QWidget> content_;
};

ProviderStepView::ProviderStepView(Actions actions, QPixmap icon)
    : actions_(std::move(actions)),
      icon_(std::move(icon)),
      window_(std::make_unique<Window>([this] { actions_.dismiss(serial_); })) {}

ProviderStepView::~ProviderStepView() = default;

QWidget* ProviderStepView::window() const {
  return window_.get();
}

void ProviderStepView::show(const ProviderStepState& state) {
  const ProviderStepScreen screen = screenFor(state);
  serial_ = state.serial;
  if (screen == ProviderStepScreen::none) {
    screen_ = screen;
    window_->hide();
    return;
  }
  // A change of openingSetup alone only turns "Set up" on or off, so the
  // sheet keeps its focus and size.
  ProviderStepState drawn = state;
  drawn.serial = 0;
  drawn.openingSetup = false;
  if (screen != screen_ || drawn != drawn_) rebuild(state, screen);
  if (auto* setUp = window_->content()->findChild<QPushButton*>("setUp"))
    setUp->setEnabled(!state.openingSetup);
  drawn_ = std::move(drawn);
  screen_ = screen;
  window_->show();
}

void ProviderStepView::rebuild(const ProviderStepState& state, ProviderStepScreen screen) {
  QWidget* content = window_->replaceContent();
  auto* stack = new QVBoxLayout(content);
  stack->setSpacing(10);
  stack->setContentsMargins(16, 20, 16, 16);
  stack->setSizeConstraint(QLayout::SetNoConstraint);

  auto* icon = new QLabel;
  icon->setObjectName("icon");
  icon->setFixedSize(iconSize, iconSize);
  if (!icon_.isNull()) {
    // Kept at the density it was drawn for.
    const qreal ratio = icon_.devicePixelRatio();
    QPixmap shown = icon_.scaled(QSize(iconSize, iconSize) * ratio, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    shown.setDevicePixelRatio(ratio);
    icon->setPixmap(shown);
  }
  stack->addWidget(icon, 0, Qt::AlignHCenter);

  int width = stepWidth;
  switch (screen) {
    case ProviderStepScreen::chooseIdentity: {
      width = choiceWidth;
      const ProviderStepState::Choice& choice = *state.choice;
      stack->addLayout(
          titleBlock(text("Choose a Kavori"), text("Sign in to %1").arg(fromUTF8(choice.rpId))));

      auto* rows = new QWidget;
      auto* list = new QVBoxLayout(rows);
      list->setContentsMargins(0, 0, 0, 0);
      list->setSpacing(8);
      for (std::size_t i = 0; i < choice.identities.size(); ++i) {
        QPushButton* row = identityRow(choice.identities[i], i);
        QObject::connect(row, &QPushButton::clicked, [this, i] { actions_.choose(serial_, i); });
        list->addWidget(row);
      }
      auto* scroll = new QScrollArea;
      scroll->setObjectName("list");
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      scroll->setWidgetResizable(true);
      scroll->setWidget(rows);
      const int inner = width - 32;
      scroll->setFixedHeight(std::min(rows->heightForWidth(inner), listHeight));
      stack->addWidget(scroll);

      QPushButton* cancel = button(text("Cancel"), "cancel", ButtonStyle::standard);
      pressedBy(Qt::Key_Escape, cancel);
      QObject::connect(cancel, &QPushButton::clicked, [this] { actions_.dismiss(serial_); });
      stack->addWidget(cancel, 0, Qt::AlignHCenter);
      break;
    }
    case ProviderStepScreen::signedOut: {
      //: Passkey provider, signed out: headline. On Linux the place is this
      //: computer, not a Mac.
      const QString headline = text("You\u2019re signed out on this computer");
      //: Passkey provider, signed out: text. Kavori is the product name.
      const QString body = text("Use your phone to set up Kavori again on this device.");
      stack->addLayout(titleBlock(headline, body));
      QVBoxLayout* buttons = buttonStack();
      //: Passkey provider, signed out: button that opens Kavori's Setup.
      QPushButton* setUp = button(text("Set up"), "setUp", ButtonStyle::prominent);
      setUp->setEnabled(!state.openingSetup);
      pressedByReturn(setUp);
      QObject::connect(setUp, &QPushButton::clicked, [this] { actions_.setUp(serial_); });
      //: Passkey provider, signed out: button that closes the step.
      QPushButton* cancel = button(text("Cancel"), "cancel", ButtonStyle::standard);
      QObject::connect(cancel, &QPushButton::clicked, [this] { actions_.dismiss(serial_); });
      buttons->addWidget(setUp);
      buttons->addWidget(cancel);
      stack->addLayout(buttons);
      break;
    }
    case ProviderStepScreen::setupUnavailable: {
      stack->addLayout(titleBlock(
          text("Kavori couldn\u2019t open"),
          text("Open Kavori from your applications to set up this computer, then try signing in "
               "again.")));
      QVBoxLayout* buttons = buttonStack();
      QPushButton* ok = button(text("OK"), "ok", ButtonStyle::prominent);
      pressedByReturn(ok);
      QObject::connect(ok, &QPushButton::clicked, [this] { actions_.dismiss(serial_); });
      buttons->addWidget(ok, 0, Qt::AlignHCenter);
      stack->addLayout(buttons);
      break;
    }
    case ProviderStepScreen::noPasskey: {
      //: Passkey provider, no passkey: headline.
      const QString headline = text("No passkey for this site");
      //: Passkey provider, no passkey: text. The placeholder is the site's domain.
      const QString body =
          text("You don\u2019t have a Kavori passkey for %1. Try another sign-in method.")
              .arg(fromUTF8(state.noPasskeyRpId));
      stack->addLayout(titleBlock(headline, body));
      QVBoxLayout* buttons = buttonStack();
      //: Passkey provider, no passkey: button that closes the step.
      QPushButton* ok = button(text("OK"), "ok", ButtonStyle::prominent);
      pressedByReturn(ok);
      QObject::connect(ok, &QPushButton::clicked, [this] { actions_.dismiss(serial_); });
      buttons->addWidget(ok);
      stack->addLayout(buttons);
      break;
    }
    case ProviderStepScreen::none:
      break;
  }

  // The width is the screen's; the height follows the content at it.
  const int height = stack->hasHeightForWidth() ? stack->totalHeightForWidth(width)
                                                : stack->totalSizeHint().height();
  content->setFixedSize(width, height);
  window_->setFixedSize(width, height);
}

}  // namespace kavori
