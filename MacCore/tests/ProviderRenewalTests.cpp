#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/Diagnostics.hpp"
#include "KeychainSessionFixture.hpp"
#include "MacCore/ProviderRenewal.hpp"
#include "platform/Error.hpp"

namespace kavori {
namespace {

// The containing app: opens when the test lets it, and remembers how and
// which of the extension's notes it would find in the app group then.
class ScriptedApp final : public MenuBarApp {
 public:
  explicit ScriptedApp(std::shared_ptr<const UserDefaults> appGroup)
      : appGroup_(std::move(appGroup)) {}

  bool opens = true;
  std::vector<std::string> calls;

  void assertionAnswered() override { calls.push_back("answered"); }
  asio::awaitable<bool> openInBackground() override {
    std::string call = "open in background";
    if (appGroup_->object("rejected-session")) call += ", rejected-session noted";
    if (appGroup_->object("started-by-the-passkey-provider")) call += ", start noted";
    calls.push_back(call);
    co_return opens;
  }
  asio::awaitable<bool> openToSetUp() override {
    calls.push_back("open to set up");
    co_return opens;
  }

 private:
  std::shared_ptr<const UserDefaults> appGroup_;
};

// The device facts the renewal reports, as failure names ("" for none).
class RenewalFacts final : public Diagnostics {
 public:
  void report(const CeremonyOutcome&) noexcept override {}
  void report(const DeviceFact& fact) noexcept override {
    std::lock_guard lock(mutex_);
    if (const auto* renewal = std::get_if<DeviceFact::ProviderRenewal>(&fact.value)) {
      facts_.push_back(renewal->failure ? renewal->failure->name() : "");
    } else {
      facts_.push_back("another fact");
    }
  }
  std::vector<std::string> facts() const {
    std::lock_guard lock(mutex_);
    return facts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> facts_;
};

class ProviderRenewalTest : public KeychainSessionTest {
 protected:
  // The token endpoint's answers are stamped with the same clock.
  const Date measured = clock->now();
  const Date later = measured.addingTimeInterval(7);

  void renewIfDue() { run(renewal.renewIfDue()); }
  std::optional<std::string> rejectedNote() const { return defaults->string("rejected-session"); }
  std::optional<Date> startNote() const {
    return defaults->date("started-by-the-passkey-provider");
  }
  Session renewedAgo(TimeInterval age) const {
    return Session("old-access", "old-refresh", Date{700000000}, "subject", key,
                   measured.addingTimeInterval(-age));
  }

  std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
  std::shared_ptr<ScriptedApp> app = std::make_shared<ScriptedApp>(defaults);
  std::shared_ptr<RenewalFacts> facts = std::make_shared<RenewalFacts>();
  // The age is measured at the first reading, the start note dated by the
  // second.
  int readings = 0;
  ProviderRenewal renewal{
      stored, app, RejectedSessionNote(defaults), ProviderStartNote(defaults), facts, [this] {
        return readings++ == 0 ? measured : later;
      }};
};

TEST_F(ProviderRenewalTest, WhatEachRenewalDoes) {
  using Outcome = std::variant<std::monostate, HTTPResponse, std::exception_ptr>;
  struct Case {
    const char* name;
    std::optional<Session> stored;
    Outcome answer;
    bool appOpens;
    std::size_t requests;
    std::vector<std::string> facts;
    bool rejectedNoted;
    std::optional<Date> startNote;
    std::vector<std::string> appCalls;
  };
  const std::string rejected = "AuthError.refreshRejected";
  const std::vector<Case> cases{
      {"renewed exactly seven days ago", renewedAgo(604800), {}, true, 0, {}, false, {}, {}},
      {"no stored session", std::nullopt, {}, true, 0, {}, false, {}, {}},
      {"renewed", renewedAgo(604801), tokens(), true, 1, {""}, false, {}, {}},
      {"refused, the app opens",
       renewedAgo(604801),
       refusal("invalid_grant"),
       true,
       1,
       {rejected},
       true,
       later,
       // Both notes are there when the app looks.
       {"open in background, rejected-session noted, start noted"}},
      {"refused, the app does not open",
       renewedAgo(604801),
       refusal("invalid_grant"),
       false,
       1,
       {rejected},
       true,
       std::nullopt,
       {"open in background, rejected-session noted, start noted"}},
      {"timed out",
       renewedAgo(604801),
       std::make_exception_ptr(URLError(URLError::timedOut)),
       true,
       1,
       {"AuthError.networkTimeout"},
       false,
       {},
       {}},
      {"failed at the server",
       renewedAgo(604801),
       answer(500, "{}"),
       true,
       1,
       {"AuthError.tokenExchangeFailed"},
       false,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeychainSessionTest::run(store->clear());
    defaults->remove("rejected-session");
    defaults->remove("started-by-the-passkey-provider");
    app->calls.clear();
    app->opens = c.appOpens;
    readings = 0;
    const std::size_t sentBefore = endpoint->requests().size();
    const std::size_t factsBefore = facts->facts().size();
    if (c.stored) save(*c.stored);
    if (const auto* response = std::get_if<HTTPResponse>(&c.answer)) endpoint->enqueue(*response);
    if (const auto* error = std::get_if<std::exception_ptr>(&c.answer)) {
      endpoint->enqueueFailure(*error);
    }

    EXPECT_NO_THROW(renewIfDue());

    EXPECT_EQ(endpoint->requests().size() - sentBefore, c.requests);
    const auto allFacts = facts->facts();
    EXPECT_EQ(std::vector<std::string>(allFacts.begin() + factsBefore, allFacts.end()), c.facts);
    EXPECT_EQ(rejectedNote(), c.rejectedNoted ? std::optional(key.thumbprint()) : std::nullopt);
    EXPECT_EQ(startNote(), c.startNote);
    EXPECT_EQ(app->calls, c.appCalls);
  }
}

TEST_F(ProviderRenewalTest, ARenewalThatTheStoreTookIsNotDueAgain) {
  save(renewedAgo(604801));
  endpoint->enqueue(tokens());
  renewIfDue();
  readings = 0;
  renewIfDue();
  EXPECT_EQ(endpoint->requests().size(), 1u);
  EXPECT_EQ(facts->facts(), std::vector<std::string>{""});
}

TEST_F(ProviderRenewalTest, AThumbprintThatCannotBeReadStopsTheRenewalSilently) {
  save(Session("a", "r", Date{1}, "s", unusableKey(), measured.addingTimeInterval(-604801)));
  renewIfDue();
  EXPECT_TRUE(endpoint->requests().empty());
  EXPECT_TRUE(facts->facts().empty());
  EXPECT_TRUE(app->calls.empty());
}

TEST_F(ProviderRenewalTest, AnUnreadableStoreRenewsNothing) {
  storeBytes("not an envelope");
  renewIfDue();
  EXPECT_TRUE(endpoint->requests().empty());
  EXPECT_TRUE(facts->facts().empty());
}

// The extension's answer task may be cancelled while the refresh is out; a
// torn-down renewal is no failure to report.
TEST_F(ProviderRenewalTest, ACancelledRefreshIsNotReportedAsAFailure) {
  save(renewedAgo(604801));
  endpoint->enqueueFailure(std::make_exception_ptr(CancellationError()));
  renewIfDue();
  EXPECT_TRUE(facts->facts().empty());
  EXPECT_EQ(rejectedNote(), std::nullopt);
  EXPECT_TRUE(app->calls.empty());
}

}  // namespace
}  // namespace kavori
