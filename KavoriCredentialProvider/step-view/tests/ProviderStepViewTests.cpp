#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ProviderStepView/ProductMark.hpp"
#include "ProviderStepView/ProviderStepView.hpp"

namespace kavori {
namespace {

using Step = ProviderStepState::Step;
using Identity = ProviderStepState::Identity;

// Every press the view hands over, as "choose <serial> <index>",
// "setUp <serial>" or "dismiss <serial>".
struct Presses {
  std::vector<std::string> log;

  ProviderStepView::Actions actions() {
    return {[this](std::uint64_t serial, std::size_t index) {
              log.push_back("choose " + std::to_string(serial) + " " + std::to_string(index));
            },
            [this](std::uint64_t serial) { log.push_back("setUp " + std::to_string(serial)); },
            [this](std::uint64_t serial) { log.push_back("dismiss " + std::to_string(serial)); }};
  }
};

ProviderStepState stepState(Step step, std::uint64_t serial = 5) {
  ProviderStepState state;
  state.serial = serial;
  state.step = step;
  if (step == Step::noPasskey) state.noPasskeyRpId = "shop.example";
  return state;
}

ProviderStepState choiceState(std::vector<Identity> identities, Step step = Step::signingIn,
                              std::uint64_t serial = 5) {
  ProviderStepState state = stepState(step, serial);
  state.choice = ProviderStepState::Choice{"login.example.com", std::move(identities)};
  return state;
}

const std::vector<Identity> twoOrbadges = {
    {"Northwind Health", std::string("Nurse"), std::string("ana@northwind.example")},
    {"Northwind Health", std::string("Nurse"), std::string("ana.r@northwind.example")}};

struct View {
  Presses presses;
  ProviderStepView view{presses.actions(), productMark(ProviderStepView::iconSize, 2)};

  QWidget* window() const { return view.window(); }
  template <typename T = QWidget>
  T* find(const char* name) const {
    return window()->findChild<T*>(name);
  }
  QString text(const char* name) const {
    const auto* label = find<QLabel>(name);
    return label ? label->text() : QString("<none>");
  }
  // Makes the sheet the active window, as it is when it comes up, so its
  // keys reach it.
  void activate() const {
    window()->activateWindow();
    QApplication::setActiveWindow(window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  }
};

QString u(const char* text) {
  return QString::fromUtf8(text);
}

TEST(ProviderStepView, ShowsTheScreenOfTheFirstConditionThatHolds) {
  struct Case {
    const char* name;
    ProviderStepState state;
    ProviderStepScreen screen;
    int width;
    const char* headline;
    const char* body;
    std::map<std::string, const char*> buttons;
  };
  const std::vector<Case> cases = {
      {"a choice, signing in",
       choiceState(twoOrbadges),
       ProviderStepScreen::chooseIdentity,
       340,
       "Choose a Kavori",
       "Sign in to login.example.com",
       {{"cancel", "Cancel"}}},
      {"a choice over a step screen",
       choiceState(twoOrbadges, Step::noSession),
       ProviderStepScreen::chooseIdentity,
       340,
       "Choose a Kavori",
       "Sign in to login.example.com",
       {{"cancel", "Cancel"}}},
      {"a choice over no passkey",
       choiceState(twoOrbadges, Step::noPasskey),
       ProviderStepScreen::chooseIdentity,
       340,
       "Choose a Kavori",
       "Sign in to login.example.com",
       {{"cancel", "Cancel"}}},
      {"signing in", stepState(Step::signingIn), ProviderStepScreen::none, 0, nullptr, nullptr, {}},
      {"signed out",
       stepState(Step::noSession),
       ProviderStepScreen::signedOut,
       260,
       "You\u2019re signed out on this computer",
       "Use your phone to set up Kavori again on this device.",
       {{"setUp", "Set up"}, {"cancel", "Cancel"}}},
      {"the app did not open",
       stepState(Step::setupUnavailable),
       ProviderStepScreen::setupUnavailable,
       260,
       "Kavori couldn\u2019t open",
       "Open Kavori from your applications to set up this computer, then try signing in again.",
       {{"ok", "OK"}}},
      {"no passkey",
       stepState(Step::noPasskey),
       ProviderStepScreen::noPasskey,
       260,
       "No passkey for this site",
       "You don\u2019t have a Kavori passkey for shop.example. Try another sign-in method.",
       {{"ok", "OK"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View view;
    view.view.show(c.state);
    EXPECT_EQ(view.view.screen(), c.screen);
    if (c.screen == ProviderStepScreen::none) {
      // Nothing at all: no window, so no icon and no text either.
      EXPECT_FALSE(view.window()->isVisible());
      continue;
    }
    ASSERT_TRUE(view.window()->isVisible());
    EXPECT_EQ(view.window()->width(), c.width);
    EXPECT_EQ(view.text("headline"), u(c.headline));
    EXPECT_EQ(view.text("body"), u(c.body));
    const auto* icon = view.find<QLabel>("icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(56, 56));
    EXPECT_EQ(icon->pixmap().deviceIndependentSize(), QSizeF(56, 56));
    const QList<QPushButton*> buttons = view.window()->findChildren<QPushButton*>();
    std::map<std::string, QString> shown;
    for (const QPushButton* button : buttons)
      if (!button->objectName().startsWith("identity-"))
        shown[button->objectName().toStdString()] = button->text();
    std::map<std::string, QString> expected;
    for (const auto& [name, title] : c.buttons) expected[name] = u(title);
    EXPECT_EQ(shown, expected);
  }
}

TEST(ProviderStepView, FollowsTheStateFromScreenToScreen) {
  View view;
  view.view.show(stepState(Step::signingIn, 1));
  EXPECT_FALSE(view.window()->isVisible());
  view.view.show(choiceState(twoOrbadges, Step::signingIn, 2));
  EXPECT_TRUE(view.window()->isVisible());
  EXPECT_EQ(view.window()->width(), 340);
  // The choice answered: the sheet goes while signing.
  view.view.show(stepState(Step::signingIn, 3));
  EXPECT_FALSE(view.window()->isVisible());
  view.view.show(stepState(Step::noPasskey, 4));
  EXPECT_TRUE(view.window()->isVisible());
  EXPECT_EQ(view.window()->width(), 260);
  // Only the screen shown is in the window; the ones before it are gone.
  EXPECT_EQ(view.window()->findChildren<QLabel*>("headline").size(), 1);
  EXPECT_EQ(view.find<QWidget>("list"), nullptr);
  EXPECT_EQ(view.text("headline"), "No passkey for this site");
}

TEST(ProviderStepView, EachButtonAndKeyHandsOverItsPress) {
  enum class Press { click, key };
  struct Case {
    const char* name;
    ProviderStepState state;
    Press press;
    const char* target;  // a button's name, or a key
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"a row", choiceState(twoOrbadges), Press::click, "identity-1", {"choose 5 1"}},
      {"Cancel on the choice", choiceState(twoOrbadges), Press::click, "cancel", {"dismiss 5"}},
      {"Escape on the choice", choiceState(twoOrbadges), Press::key, "Escape", {"dismiss 5"}},
      {"Return on the choice", choiceState(twoOrbadges), Press::key, "Return", {}},
      {"Set up", stepState(Step::noSession), Press::click, "setUp", {"setUp 5"}},
      {"Return when signed out", stepState(Step::noSession), Press::key, "Return", {"setUp 5"}},
      {"Cancel when signed out", stepState(Step::noSession), Press::click, "cancel", {"dismiss 5"}},
      {"Escape when signed out", stepState(Step::noSession), Press::key, "Escape", {}},
      {"OK when the app did not open",
       stepState(Step::setupUnavailable),
       Press::click,
       "ok",
       {"dismiss 5"}},
      {"Return when the app did not open",
       stepState(Step::setupUnavailable),
       Press::key,
       "Return",
       {"dismiss 5"}},
      {"OK on no passkey", stepState(Step::noPasskey), Press::click, "ok", {"dismiss 5"}},
      {"Return on no passkey", stepState(Step::noPasskey), Press::key, "Return", {"dismiss 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View view;
    view.view.show(c.state);
    view.activate();
    if (c.press == Press::click) {
      auto* button = view.find<QPushButton>(c.target);
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      QTest::keyClick(view.window(),
                      std::string(c.target) == "Return" ? Qt::Key_Return : Qt::Key_Escape);
    }
    EXPECT_EQ(view.presses.log, c.log);
  }
}

TEST(ProviderStepView, SetUpCannotBePressedWhileTheAppIsOpening) {
  View view;
  view.view.show(stepState(Step::noSession, 7));
  auto* setUp = view.find<QPushButton>("setUp");
  ASSERT_NE(setUp, nullptr);
  ProviderStepState opening = stepState(Step::noSession, 8);
  opening.openingSetup = true;
  view.view.show(opening);
  view.activate();
  // The same screen, its button turned off rather than drawn again.
  EXPECT_EQ(view.find<QPushButton>("setUp"), setUp);
  EXPECT_FALSE(setUp->isEnabled());
  QTest::mouseClick(setUp, Qt::LeftButton);
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_TRUE(view.presses.log.empty());
  // Cancel still works, and says which state it was pressed on.
  QTest::mouseClick(view.find<QPushButton>("cancel"), Qt::LeftButton);
  EXPECT_EQ(view.presses.log, std::vector<std::string>{"dismiss 8"});

  view.view.show(stepState(Step::noSession, 9));
  EXPECT_TRUE(setUp->isEnabled());
  QTest::keyClick(view.window(), Qt::Key_Return);
  EXPECT_EQ(view.presses.log.back(), "setUp 9");
}

TEST(ProviderStepView, ClosingTheSheetLeavesTheRequest) {
  View view;
  view.view.show(stepState(Step::noSession, 3));
  view.window()->close();
  EXPECT_EQ(view.presses.log, std::vector<std::string>{"dismiss 3"});
}

TEST(ProviderStepView, ARowShowsTheJobTitleAndTheEmailOnlyWhenThereIsOne) {
  struct Case {
    const char* name;
    Identity identity;
    const char* jobTitle;  // nullptr: no line
    const char* email;
  };
  const std::vector<Case> cases = {
      {"both",
       {"Northwind Health", std::string("Nurse"), std::string("ana@northwind.example")},
       "Nurse",
       "ana@northwind.example"},
      {"an empty job title",
       {"Northwind Health", std::string(""), std::string("a@n.example")},
       nullptr,
       "a@n.example"},
      {"no job title", {"Northwind Health", std::nullopt, std::nullopt}, nullptr, nullptr},
      {"no email", {"Northwind Health", std::string("Nurse"), std::nullopt}, "Nurse", nullptr},
      {"an empty email",
       {"Northwind Health", std::string("Nurse"), std::string("")},
       "Nurse",
       nullptr},
      {"texts as they are",
       {"Caf\u00e9 & Co <b>", std::string("%1 Lead"), std::nullopt},
       "%1 Lead",
       nullptr},
  };
  std::vector<Identity> identities;
  for (const Case& c : cases) identities.push_back(c.identity);
  View view;
  view.view.show(choiceState(identities));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const auto* row = view.find<QPushButton>(("identity-" + std::to_string(i)).c_str());
    ASSERT_NE(row, nullptr);
    const auto line = [row](const char* name) -> QString {
      const auto* label = row->findChild<QLabel*>(name);
      return label ? label->text() : QString("<none>");
    };
    EXPECT_EQ(line("organization"), QString::fromStdString(c.identity.organization));
    EXPECT_EQ(line("jobTitle"), c.jobTitle ? u(c.jobTitle) : QString("<none>"));
    EXPECT_EQ(line("email"), c.email ? u(c.email) : QString("<none>"));
    // One button: its lines do not take the click.
    EXPECT_EQ(row->findChildren<QLabel*>().size(), 1 + (c.jobTitle ? 1 : 0) + (c.email ? 1 : 0));
    for (const QLabel* label : row->findChildren<QLabel*>())
      EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The email is the secondary line, set apart from the others.
    if (const auto* email = row->findChild<QLabel*>("email")) {
      EXPECT_NE(email->palette().color(QPalette::WindowText),
                row->findChild<QLabel*>("organization")->palette().color(QPalette::WindowText));
    }
  }
  // In the provider's order.
  EXPECT_EQ(view.find<QPushButton>("identity-5")->findChild<QLabel*>("organization")->text(),
            u("Caf\u00e9 & Co <b>"));
}

TEST(ProviderStepView, FiftyIdentitiesScrollWithinTheListAndTheWidthStays) {
  std::vector<Identity> identities;
  for (int i = 0; i < 50; ++i)
    identities.push_back({"Organization " + std::to_string(i), std::string("Role"), std::nullopt});
  View view;
  view.view.show(choiceState(identities));
  const auto* list = view.find<QScrollArea>("list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->height(), 240);
  EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(view.window()->width(), 340);

  // A short list takes only the room it needs.
  View few;
  few.view.show(choiceState(twoOrbadges));
  EXPECT_LT(few.find<QScrollArea>("list")->height(), 240);
  EXPECT_EQ(few.find<QScrollArea>("list")->verticalScrollBar()->maximum(), 0);
}

TEST(ProviderStepView, ALongRelyingPartyWrapsAndTheWidthStays) {
  View shortName;
  shortName.view.show(stepState(Step::noPasskey));
  ProviderStepState longName = stepState(Step::noPasskey);
  longName.noPasskeyRpId = std::string(12, 'a') + ".very-long-subdomain-of-a-relying-party" +
                           ".login.accounts.example.com";
  View view;
  view.view.show(longName);
  EXPECT_EQ(view.window()->width(), 260);
  EXPECT_GT(view.find<QLabel>("body")->height(), shortName.find<QLabel>("body")->height());
  EXPECT_GT(view.window()->height(), shortName.window()->height());

  ProviderStepState longChoice = choiceState(twoOrbadges);
  longChoice.choice->rpId = longName.noPasskeyRpId;
  View choice;
  choice.view.show(longChoice);
  EXPECT_EQ(choice.window()->width(), 340);
}

// The icon place shows the product's mark: the white "Logo" on the brand
// tile, drawn at the screen's density, transparent beyond the tile's
// rounded corners.
TEST(ProviderStepView, ShowsTheProductsMark) {
  const QImage mark = productMark(56, 2).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(mark.size(), QSize(112, 112));
  EXPECT_EQ(qAlpha(mark.pixel(0, 0)), 0);
  EXPECT_EQ(QColor(mark.pixel(8, 56)), QColor(59, 123, 251));
  // The badge's white body, below its orb and name line, and the orb's
  // ring cut out of it, where the tile shows through.
  EXPECT_EQ(QColor(mark.pixel(56, 84)), QColor(Qt::white));
  int white = 0;
  for (int y = 0; y < 112; ++y)
    for (int x = 0; x < 112; ++x) white += QColor(mark.pixel(x, y)) == QColor(Qt::white);
  EXPECT_GT(white, 1000);
  EXPECT_LT(white, 112 * 112 / 3);
  EXPECT_EQ(productMark(56, 1).size(), QSize(56, 56));
}

// Saves every screen as a PNG for review, into the build folder (the
// test's environment names it).
TEST(ProviderStepView, SavesEachScreenAsAPicture) {
  const char* folder = std::getenv("KAVORI_STEP_VIEW_SCREENS");
  if (!folder) GTEST_SKIP() << "KAVORI_STEP_VIEW_SCREENS is not set";
  ASSERT_TRUE(QDir().mkpath(folder));
  std::vector<Identity> many;
  for (int i = 0; i < 50; ++i)
    many.push_back({"Organization " + std::to_string(i), std::string("Role"), std::nullopt});
  ProviderStepState opening = stepState(Step::noSession);
  opening.openingSetup = true;
  const std::vector<std::pair<const char*, ProviderStepState>> screens = {
      {"choose-an-orbadge",
       choiceState(
           {{"Northwind Health", std::string("Nurse"), std::string("ana@northwind.example")},
            {"Northwind Health", std::string("Nurse"), std::string("ana.r@northwind.example")},
            {"Contoso Labs", std::string(""), std::nullopt}})},
      {"choose-among-fifty", choiceState(many)},
      {"signed-out", stepState(Step::noSession)},
      {"signed-out-opening-setup", opening},
      {"the-app-did-not-open", stepState(Step::setupUnavailable)},
      {"no-passkey", stepState(Step::noPasskey)},
  };
  for (const auto& [name, state] : screens) {
    SCOPED_TRACE(name);
    View view;
    view.view.show(state);
    const QPixmap picture = view.window()->grab();
    EXPECT_EQ(picture.size(), view.window()->size());
    EXPECT_TRUE(picture.save(QDir(folder).filePath(QString(name) + ".png"), "PNG"));
  }
}

}  // namespace
}  // namespace kavori
