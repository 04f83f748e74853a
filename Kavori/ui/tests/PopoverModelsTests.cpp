#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QMetaObject>
#include <QSignalSpy>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "Kavori/OrbadgeRows.hpp"
#include "Kavori/PopoverHomeModel.hpp"
#include "Kavori/StatusCode.hpp"
#include "UITestSupport.hpp"
#include "platform/Observed.hpp"

namespace kavori {
namespace {

using Passkey = OrbadgeRow::Passkey;

OrbadgeRow row(const char* id, const char* organization, Passkey passkey = Passkey::ready) {
  return {id, organization, "Engineer", passkey};
}

std::vector<std::string> idsOf(const OrbadgeRows& rows) {
  std::vector<std::string> ids;
  for (int i = 0; i < rows.rowCount(); ++i)
    ids.push_back(rows.data(rows.index(i), OrbadgeRows::idRole).toString().toStdString());
  return ids;
}

// Each update leaves the model holding the new rows in order, and a row
// that stays is the same item throughout: changed in place, or moved.
TEST(OrbadgeRows, KeepsEachRowThatStays) {
  OrbadgeRows rows;
  QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
  QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);

  rows.update({row("a", "Acme", Passkey::registering), row("b", "Beta"), row("c", "Corp")});
  EXPECT_EQ(idsOf(rows), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(inserted.count(), 3);

  // The passkey turning ready changes the row, nothing else.
  inserted.clear();
  rows.update({row("a", "Acme"), row("b", "Beta"), row("c", "Corp")});
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(inserted.count() + removed.count() + moved.count(), 0);
  EXPECT_FALSE(rows.data(rows.index(0), OrbadgeRows::registeringRole).toBool());

  // A renamed organization sorts elsewhere: the row moves.
  changed.clear();
  rows.update({row("b", "Beta"), row("c", "Corp"), row("a", "Zeta")});
  EXPECT_EQ(idsOf(rows), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(inserted.count() + removed.count(), 0);
  EXPECT_GE(moved.count(), 1);
  EXPECT_EQ(rows.data(rows.index(2), OrbadgeRows::organizationRole).toString(), "Zeta");
  EXPECT_EQ(rows.data(rows.index(2), OrbadgeRows::initialsRole).toString(), "Z");

  // One goes, one comes.
  rows.update({row("b", "Beta"), row("d", "Delta"), row("a", "Zeta")});
  EXPECT_EQ(idsOf(rows), (std::vector<std::string>{"b", "d", "a"}));
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(inserted.count(), 1);

  rows.update({});
  EXPECT_EQ(rows.count(), 0);
  EXPECT_EQ(reset.count(), 0);
}

// A value on the core, as the menu-bar model would hold it, and the
// actions the page calls.
struct Core {
  Observed<HomeSnapshot> shown;
  int fixes = 0;
  int retries = 0;

  PopoverHomeModel::Source source() {
    return {.read = [this] { return shown.get(); },
            .fix = [this]() -> asio::awaitable<void> {
              ++fixes;
              co_return;
            },
            .tryAgain = [this]() -> asio::awaitable<void> {
              ++retries;
              co_return;
            }};
  }
};

// The page follows the model's values as they change on the core, and its
// two buttons reach the model there.
TEST(PopoverHomeModel, FollowsTheMenuBarAndCallsItsActions) {
  testing::TestCore test;
  Core core;
  auto model = std::make_unique<PopoverHomeModel>(test.bridge, core.source());
  PopoverHomeModel& home = *model;
  ASSERT_TRUE(test.runUntil([&] { return home.ready(); }));
  EXPECT_EQ(home.content(), PopoverHomeModel::Nothing);

  HomeSnapshot failed;
  failed.status = MenuBarStatus::needsAttention(MenuBarStatus::Attention::providerOff);
  failed.emptyList = EmptyList::couldNotLoad;
  failed.retrying = true;
  core.shown.set(failed);
  ASSERT_TRUE(test.runUntil([&] { return home.retrying(); }));
  EXPECT_EQ(home.status(), StatusCode::providerOff);
  EXPECT_TRUE(home.needsAttention());
  EXPECT_FALSE(home.ready());
  EXPECT_EQ(home.content(), PopoverHomeModel::Empty);
  EXPECT_EQ(home.emptyTitle(), QStringLiteral("Couldn’t load your Kavoris"));
  EXPECT_TRUE(home.showsTryAgain());

  HomeSnapshot listed;
  listed.status = MenuBarStatus::updateWaiting();
  for (const char* id : {"1", "2", "3", "4", "5", "6", "7", "8", "9"})
    listed.orbadges.push_back(row(id, "Acme"));
  listed.emptyList = EmptyList::couldNotLoad;
  core.shown.set(listed);
  ASSERT_TRUE(test.runUntil([&] { return home.rows()->count() == 9; }));
  EXPECT_EQ(home.content(), PopoverHomeModel::List) << "rows win over the reason";
  EXPECT_EQ(home.listHeight(), 330);
  EXPECT_FALSE(home.needsAttention()) << "an update waiting reads Ready";
  EXPECT_FALSE(home.showsTryAgain());

  home.fix();
  home.tryAgain();
  ASSERT_TRUE(test.runUntil([&] { return core.fixes == 1 && core.retries == 1; }));

  // Its observation of the core ends with it.
  model.reset();
  test.io.restart();
  test.io.run();
}

}  // namespace
}  // namespace kavori
