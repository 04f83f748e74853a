#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <QGuiApplication>
#include <QScreen>

#include "Kavori/MenuBarExtra.hpp"
#include "Kavori/StatusCode.hpp"
#include "PopoverFixture.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

using testing::AnimationClock;
using testing::PopoverFixture;
using Attention = MenuBarStatus::Attention;

HomeSnapshot withRows(std::size_t count, MenuBarStatus status = MenuBarStatus::ready()) {
  HomeSnapshot shown;
  shown.status = status;
  shown.orbadges = testing::orbadges(count);
  return shown;
}

QQuickItem* contentOf(QQuickItem* flickable) {
  return flickable->property("contentItem").value<QQuickItem*>();
}

qreal listHeightIn(PopoverFixture& popover) {
  QQuickItem* flickable = popover.find(QStringLiteral("flickable"));
  return flickable ? flickable->height() : -1;
}

TEST(Popover, IsAFramelessWindowThreeHundredSixtyWide) {
  PopoverFixture popover(withRows(3));
  popover.open();
  EXPECT_TRUE(popover.view().flags() & Qt::FramelessWindowHint);
  EXPECT_EQ(popover.view().width(), 360);
  EXPECT_EQ(popover.view().height(), qRound(popover.root()->height()));
  EXPECT_EQ(popover.openings, 1);
}

// The list stands 44 points a row up to eight rows, and 330 from nine on.
TEST(Popover, ListHeightFollowsTheRows) {
  PopoverFixture popover(withRows(1));
  popover.open();
  EXPECT_EQ(listHeightIn(popover), 44);
  popover.show(withRows(8));
  EXPECT_EQ(listHeightIn(popover), 352);
  // The window takes its content's size when its events are next handled.
  QCoreApplication::processEvents();
  const int eightTall = popover.view().height();
  popover.show(withRows(9));
  EXPECT_EQ(listHeightIn(popover), 330);
  QCoreApplication::processEvents();
  EXPECT_EQ(popover.view().height(), eightTall - 22) << "the window follows";
}

// Nine rows: only the bottom fades at the top, both in the middle, only the
// top at the end; eight rows fit and fade nowhere.
TEST(Popover, ListFadesTheEdgesBeyondWhichRowsLie) {
  PopoverFixture popover(withRows(9), {}, true);
  popover.open();
  QQuickItem* flickable = popover.find(QStringLiteral("flickable"));
  ASSERT_NE(flickable, nullptr);
  QQuickItem* top = popover.find(QStringLiteral("topFade"));
  QQuickItem* bottom = popover.find(QStringLiteral("bottomFade"));
  const auto fades = [&] { return std::pair(top->opacity(), bottom->opacity()); };
  EXPECT_EQ(fades(), std::pair(0.0, 1.0));
  flickable->setProperty("contentY", 30);
  EXPECT_EQ(fades(), std::pair(1.0, 1.0));
  flickable->setProperty("contentY", 66);
  EXPECT_EQ(fades(), std::pair(1.0, 0.0));
  popover.show(withRows(8));
  EXPECT_EQ(fades(), std::pair(0.0, 0.0));
}

// The notice rolls down over 0.2 s on the animation clock, and rolls up
// over 0.15 s still showing its message; then it takes no room.
TEST(Popover, NoticeRollsDownAndUp) {
  PopoverFixture popover(withRows(2));
  popover.open();
  QQuickItem* notice = popover.find(QStringLiteral("notice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->height(), 0);
  const int bare = popover.view().height();

  popover.show(withRows(2, MenuBarStatus::needsAttention(Attention::providerOff)));
  AnimationClock::advance(0);
  QQuickItem* message = popover.find(QStringLiteral("message"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->property("text").toString(),
            QStringLiteral("Turn on Kavori in Passkey Providers to sign in on this computer."));
  AnimationClock::advance(100);
  const qreal halfway = notice->height();
  AnimationClock::advance(100);
  const qreal down = notice->height();
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, down);
  EXPECT_GT(down, 60);
  EXPECT_EQ(notice->opacity(), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(popover.view().height(), bare + qRound(down));

  popover.show(withRows(2, MenuBarStatus::ready()));
  AnimationClock::advance(75);
  EXPECT_LT(notice->height(), down);
  EXPECT_GT(notice->height(), 0);
  EXPECT_TRUE(popover.find(QStringLiteral("cardArea"))->isVisible());
  EXPECT_EQ(message->property("text").toString(),
            QStringLiteral("Turn on Kavori in Passkey Providers to sign in on this computer."))
      << "the message stays while it rolls";
  AnimationClock::advance(75);
  AnimationClock::advance(0);
  EXPECT_EQ(notice->height(), 0);
  EXPECT_FALSE(popover.find(QStringLiteral("cardArea"))->isVisible()) << "the card is gone";
  QCoreApplication::processEvents();
  EXPECT_EQ(popover.view().height(), bare);
}

// Twenty rows scrolled into the middle under an update's notice: when the
// status turns ready and the notice rolls up, every row stays where it was
// on the screen.
TEST(Popover, RowsKeepTheirPlaceWhileTheNoticeRollsUp) {
  PopoverFixture popover(withRows(20, MenuBarStatus::updateWaiting()));
  popover.open();
  QQuickItem* flickable = popover.find(QStringLiteral("flickable"));
  ASSERT_NE(flickable, nullptr);
  flickable->setProperty("contentY", 300);
  QQuickItem* organization = nullptr;
  for (QQuickItem* row : contentOf(flickable)->childItems().first()->childItems()) {
    if (row->y() >= 400) {
      organization = testing::findItem(row, QStringLiteral("organization"));
      break;
    }
  }
  ASSERT_NE(organization, nullptr);
  const QPointF before = organization->mapToScene(QPointF(0, 0));

  popover.show(withRows(20, MenuBarStatus::ready()));
  for (int step = 0; step < 8; ++step) {
    AnimationClock::advance(25);
    EXPECT_NEAR(organization->mapToScene(QPointF(0, 0)).y(), before.y(), 0.01) << step;
  }
  EXPECT_LT(flickable->property("contentY").toReal(), 300)
      << "it scrolled back by as much as the notice took";
}

QQuickItem* page(PopoverFixture& popover, const char* name) {
  return popover.find(QString::fromUtf8(name));
}

// A click on "Settings" slides the settings page in; the same from the
// keyboard, or under reduce motion, changes the page at once.
TEST(Popover, SwitchesPagesAnimatedOnlyForAClick) {
  {
    PopoverFixture popover(withRows(2));
    popover.open();
    popover.click(popover.find(QStringLiteral("settingsButton")));
    AnimationClock::advance(50);
    QQuickItem* settings = page(popover, "settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_GT(settings->x(), 0) << "coming from the trailing side";
    EXPECT_LT(settings->opacity(), 1);
    ASSERT_NE(page(popover, "home"), nullptr) << "fading out";
    AnimationClock::advance(400);
    EXPECT_EQ(settings->x(), 0);
    EXPECT_EQ(settings->opacity(), 1);
    EXPECT_EQ(page(popover, "home"), nullptr);

    popover.click(testing::findItem(settings, QStringLiteral("back")));
    AnimationClock::advance(50);
    QQuickItem* home = page(popover, "home");
    ASSERT_NE(home, nullptr);
    EXPECT_LT(home->x(), 0) << "coming from the leading side";
    AnimationClock::advance(400);
  }
  {
    // Right to left: the trailing side is the left.
    PopoverFixture popover(withRows(2));
    popover.mirror();
    popover.open();
    popover.click(popover.find(QStringLiteral("settingsButton")));
    AnimationClock::advance(50);
    QQuickItem* settings = page(popover, "settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_LT(settings->x(), 0);
    AnimationClock::advance(400);
  }
  {
    PopoverFixture popover(withRows(2));
    popover.open();
    QQuickItem* button = popover.find(QStringLiteral("settingsButton"));
    popover.view().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popover.view()));
    button->forceActiveFocus(Qt::TabFocusReason);
    popover.key(Qt::Key_Space);
    AnimationClock::advance(0);
    QQuickItem* settings = page(popover, "settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->x(), 0);
    EXPECT_EQ(settings->opacity(), 1);
    EXPECT_EQ(page(popover, "home"), nullptr) << "gone at once";
  }
  {
    PopoverFixture popover(withRows(2), {}, true);
    popover.open();
    popover.click(popover.find(QStringLiteral("settingsButton")));
    AnimationClock::advance(0);
    ASSERT_NE(page(popover, "settings"), nullptr);
    EXPECT_EQ(page(popover, "settings")->opacity(), 1);
    EXPECT_EQ(page(popover, "home"), nullptr);
  }
}

// Right to left, the home page is the mirror of itself: the mark and each
// row's initials on the right, the passkey's state and the computer's name
// on the left, and every text toward the right, Latin ones too.
TEST(Popover, HomeMirrorsInARightToLeftLayout) {
  PopoverFixture popover(withRows(1, MenuBarStatus::needsAttention(Attention::notSetUp)));
  popover.mirror();
  popover.open();
  AnimationClock::advance(0);
  const auto sceneX = [&](const char* name) {
    QQuickItem* item = popover.find(QString::fromUtf8(name));
    EXPECT_NE(item, nullptr) << name;
    return item ? item->mapToScene(QPointF(0, 0)).x() : -1;
  };
  const auto rightOf = [&](const char* name) {
    QQuickItem* item = popover.find(QString::fromUtf8(name));
    return item ? item->mapToScene(QPointF(item->width(), 0)).x() : -1;
  };
  EXPECT_EQ(rightOf("tile"), 360 - 1 - 16);
  EXPECT_EQ(sceneX("chip"), 1 + 16);
  EXPECT_EQ(rightOf("initials"), 360 - 1 - 8 - 8);
  EXPECT_EQ(sceneX("passkey"), 1 + 8 + 8);
  EXPECT_EQ(rightOf("settingsButton"), 360 - 1 - 8);
  EXPECT_EQ(sceneX("computerName"), 1 + 16);
  EXPECT_EQ(rightOf("fixButton"), 360 - 1 - 12 - 13);
  for (const char* text : {"title", "message", "organization", "detail"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(
        popover.find(QString::fromUtf8(text))->property("effectiveHorizontalAlignment").toInt(),
        Qt::AlignRight);
  }
}

// Closed on the settings page, the popover opens again at home, and every
// opening tells the model; it closes when it loses the focus, and on Escape.
TEST(Popover, EachOpeningStartsAtHome) {
  PopoverFixture popover(withRows(2), {}, true);
  popover.open();
  popover.click(popover.find(QStringLiteral("settingsButton")));
  ASSERT_NE(page(popover, "settings"), nullptr);

  QWindow elsewhere;
  elsewhere.setGeometry(100, 100, 200, 200);
  elsewhere.show();
  elsewhere.requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  EXPECT_FALSE(popover.window->isVisible()) << "hidden when it lost the focus";

  popover.open();
  EXPECT_NE(page(popover, "home"), nullptr);
  EXPECT_EQ(page(popover, "settings"), nullptr);
  EXPECT_EQ(popover.openings, 2);

  popover.view().requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&popover.view()));
  popover.key(Qt::Key_Escape);
  EXPECT_FALSE(popover.window->isVisible());
}

// The settings page gets the app's settings model, and a sign-out confirmed
// there brings the home page back once signing out has returned.
TEST(Popover, TheSettingsPageSignsOutAndLeadsHome) {
  PopoverFixture popover(withRows(2), {}, true);
  SettingsSnapshot signedIn;
  signedIn.session = SessionRead::Case::held;
  signedIn.linkedPerson = ProfessionalPasskeys::Name{"Ada Lovelace", "AL"};
  popover.settingsSide.show(signedIn);
  popover.open();
  popover.click(popover.find(QStringLiteral("settingsButton")));
  QQuickItem* settings = page(popover, "settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->property("model").value<PopoverSettingsModel*>(), popover.settings.get());

  popover.click(popover.find(QStringLiteral("signOut")));
  popover.click(popover.find(QStringLiteral("confirmSignOut")));
  ASSERT_TRUE(popover.settingsSide.core.runUntil([&] { return page(popover, "home"); }));
  EXPECT_EQ(popover.settingsSide.source->signOutsDone, 1);
  EXPECT_EQ(page(popover, "settings"), nullptr);
}

// A row whose passkey turns ready swaps the spinner for the ready glyph,
// which fades in as it grows from 0.94; at once under reduce motion.
TEST(Popover, ARowsPasskeyTurningReadySwapsTheSpinnerForTheGlyph) {
  for (const bool reduceMotion : {false, true}) {
    SCOPED_TRACE(reduceMotion ? "reduce motion" : "motion");
    HomeSnapshot creating = withRows(1);
    creating.orbadges[0].passkey = OrbadgeRow::Passkey::registering;
    PopoverFixture popover(creating, {}, reduceMotion);
    popover.open();
    QQuickItem* glyph = popover.find(QStringLiteral("ready"));
    QQuickItem* spinner = popover.find(QStringLiteral("spinner"));
    ASSERT_NE(glyph, nullptr);
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(glyph->isVisible());
    EXPECT_TRUE(spinner->isVisible());

    popover.show(withRows(1));
    AnimationClock::advance(90);
    if (reduceMotion) {
      EXPECT_EQ(glyph->opacity(), 1);
      EXPECT_EQ(glyph->scale(), 1);
      EXPECT_FALSE(spinner->isVisible());
    } else {
      EXPECT_GT(glyph->opacity(), 0);
      EXPECT_LT(glyph->opacity(), 1);
      EXPECT_GT(glyph->scale(), 0.94);
      EXPECT_LT(glyph->scale(), 1);
      EXPECT_TRUE(spinner->isVisible()) << "fading out";
    }
    AnimationClock::advance(200);
    EXPECT_EQ(glyph->opacity(), 1);
    EXPECT_EQ(glyph->scale(), 1);
    EXPECT_FALSE(spinner->isVisible());
  }
}

// "Try again" shows its spinner and takes no click while a retry runs.
TEST(Popover, TryAgainWaitsForTheRetry) {
  HomeSnapshot failed;
  failed.emptyList = EmptyList::couldNotLoad;
  PopoverFixture popover(failed);
  popover.open();
  QQuickItem* button = popover.find(QStringLiteral("tryAgain"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(popover.find(QStringLiteral("retrySpinner"))->isVisible());
  failed.retrying = true;
  popover.show(failed);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(popover.find(QStringLiteral("retrySpinner"))->isVisible());
}

}  // namespace
}  // namespace kavori

namespace kavori {
namespace {

// With no tray on the desktop (none on the tests' screen), a later start of
// the app opens the popover at the top right of the screen, and the log says
// once that there is no icon to open it from; a click on the icon, where
// there is one, opens it and a second click closes it.
TEST(MenuBarExtra, WorksWithoutATray) {
  ::kavori::testing::ScopedLogCapture log;
  testing::TestCore core;
  DSTokens tokens(testing::pointerRecorder());
  int openings = 0;
  MenuBarExtra::Model model{
      .status = nullptr, .home = {}, .popoverOpened = [&openings]() -> asio::awaitable<void> {
        ++openings;
        co_return;
      }};
  testing::ManualClock clock(core.io);
  MenuBarExtra extra(
      core.bridge, tokens, clock, std::move(model), [] { return QStringLiteral("Ada’s ThinkPad"); },
      nullptr);
  ASSERT_FALSE(extra.icon().inTray());

  extra.reopened();
  ASSERT_TRUE(extra.popover().isVisible());
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(extra.popover().view().position(), QPoint(free.right() + 1 - 8 - 360, free.top() + 8));
  EXPECT_EQ(extra.home().computerName(), QStringLiteral("Ada’s ThinkPad"));
  core.io.run();
  EXPECT_EQ(openings, 1) << "the model heard of the opening";

  extra.popover().hide();
  extra.reopened();
  extra.openPopover();
  EXPECT_TRUE(extra.popover().isVisible());
  int faults = 0;
  for (const LogRecord& record : log.sink().records("MenuBar")) {
    if (record.level == LogLevel::fault &&
        record.format == "No status item button to open the popover with")
      ++faults;
  }
  EXPECT_EQ(faults, 1);

  extra.popover().hide();
  Q_EMIT extra.icon().clicked();
  EXPECT_TRUE(extra.popover().isVisible());
  Q_EMIT extra.icon().clicked();
  EXPECT_FALSE(extra.popover().isVisible());
  core.io.restart();
  core.io.run();
  EXPECT_EQ(openings, 3);
}

// The tray host takes the focus as the button goes down on the icon and
// tells of the click once it is up: that click closes the popover, which
// went with the focus, rather than open it again. A click on the icon a
// while after the person worked elsewhere opens it.
TEST(MenuBarExtra, TheClickThatTookTheFocusLeavesThePopoverClosed) {
  testing::TestCore core;
  DSTokens tokens(testing::pointerRecorder());
  testing::ManualClock clock(core.io);
  MenuBarExtra extra(
      core.bridge, tokens, clock, MenuBarExtra::Model{}, [] { return QString(); }, nullptr);
  QWindow elsewhere;
  elsewhere.setGeometry(100, 100, 200, 200);
  const auto workElsewhere = [&] {
    elsewhere.show();
    elsewhere.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  };
  const auto clickOnTheIcon = [&] {
    Q_EMIT extra.icon().clicked();
    if (extra.popover().isVisible()) {
      extra.popover().view().requestActivate();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&extra.popover().view()));
    }
  };

  clickOnTheIcon();
  ASSERT_TRUE(extra.popover().isVisible());
  workElsewhere();
  ASSERT_FALSE(extra.popover().isVisible());
  clock.advance(0.2);
  clickOnTheIcon();
  EXPECT_FALSE(extra.popover().isVisible()) << "the click closed it";
  clock.advance(0.1);
  clickOnTheIcon();
  EXPECT_TRUE(extra.popover().isVisible()) << "a click of its own opens it";

  workElsewhere();
  ASSERT_FALSE(extra.popover().isVisible());
  clock.advance(MenuBarExtra::focusTakenByTheClick);
  clickOnTheIcon();
  EXPECT_TRUE(extra.popover().isVisible()) << "the person came back to the icon";
  clickOnTheIcon();
  EXPECT_FALSE(extra.popover().isVisible());
}

}  // namespace
}  // namespace kavori
