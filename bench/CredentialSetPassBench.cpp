// One passkey pass of the credential set over fakes, with 10, 100 and 1000
// slots (1, 10 and 100 Orbadges with 10 relying parties each), beside its
// floor: the rows of the same passkeys projected from the person and the
// listing, which every pass that writes must make. Two kinds of pass:
//
//   nothing to register   the rows already record every listed passkey under
//                         the session: the plan (rows read, one key check per
//                         row, the slot arithmetic) finds nothing to change
//   everything to register every wanted slot is missing: each is prepared
//                         (challenge, key, material) in turn and submitted,
//                         then the rows and the system list are written
//
// The fakes answer at once and keep nothing, so the figures are the engine's
// own cost; "per_slot" is the time of one pass divided by its slots, which
// stays flat when the engine is linear in the slots.
#include <benchmark/benchmark.h>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/NoDiagnostics.hpp"
#include "AppFoundation/OneAtATime.hpp"
#include "Passkeys/DeviceKeySignerResolverError.hpp"
#include "Passkeys/PasskeyCredentialSet.hpp"
#include "Passkeys/PasskeyIdentityProjection.hpp"
#include "Passkeys/PasskeyRegistrationAPI.hpp"
#include "Passkeys/PersonalPasskeyAPI.hpp"

namespace kavori {
namespace {

constexpr int relyingParties = 10;
constexpr const char* session = "6b0cbbcf5c3e1e4d7a1cfb9a4c3f0c1d2e3f4a5b6c7";
constexpr const char* deviceId = "device-1";

template <class T>
T await(asio::io_context& io, asio::awaitable<T> awaitable) {
  std::optional<ResumeValue<T>> result;
  std::exception_ptr failure;
  auto entry = [&result, awaitable = std::move(awaitable)]() mutable -> asio::awaitable<void> {
    result.emplace(co_await std::move(awaitable));
  };
  asio::co_spawn(io, std::move(entry), [&failure](std::exception_ptr e) { failure = e; });
  io.restart();
  io.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// Every key is there; a new one has a fixed public key.
class Keys final : public DeviceKeyStore {
 public:
  asio::awaitable<bool> hasKey(std::string_view) override { co_return true; }
  asio::awaitable<Bytes> createKey(std::string_view) override { co_return Bytes(77, 0xA5); }
  asio::awaitable<std::unique_ptr<DeviceKeySigner>> signer(std::string_view) override {
    throw DeviceKeySignerResolverError::noKeyForCredential();
    co_return nullptr;
  }
  asio::awaitable<void> deleteKey(std::string_view) override { co_return; }
  asio::awaitable<void> deleteEveryKey() override { co_return; }
};

// Reads the same rows every time; writes go nowhere.
class Rows final : public PasskeyIdentityStore {
 public:
  explicit Rows(PasskeyRows rows) : rows_(std::move(rows)) {}
  asio::awaitable<PasskeyRows> read() override { co_return rows_; }
  asio::awaitable<void> replaceAll(PasskeyRows) override { co_return; }

 private:
  PasskeyRows rows_;
};

class Server final : public PasskeyRegistrationAPI {
 public:
  asio::awaitable<std::string> requestPasskeyChallenge(std::string, std::string,
                                                       std::string) override {
    co_return challenge_;
  }
  asio::awaitable<Passkey> createPasskeyCredential(
      CreatePasskeyCredentialRequest request) override {
    co_return Passkey("passkey", request.material.credentialId, request.rpId, "user-handle");
  }

 private:
  const std::string challenge_ = base64URLEncode(Bytes(32, 0x5A));
};

class NoPersonalPasskeys final : public PersonalPasskeyAPI {
 public:
  asio::awaitable<std::string> requestPersonalPasskeyChallenge(std::string) override {
    throw std::logic_error("not in a pass");
    co_return "";
  }
  asio::awaitable<RegisteredPersonalPasskey> registerPersonalPasskey(
      RegisterPersonalPasskeyRequest) override {
    throw std::logic_error("not in a pass");
    co_return RegisteredPersonalPasskey{};
  }
};

// A pass that has to look the listing up again would measure the fake.
class People final : public PersonClient {
 public:
  AsyncStream<Person> me() override { throw std::logic_error("not in a pass"); }
  AsyncStream<PasskeyListing> devicePasskeys(const std::string&) override {
    throw std::logic_error("no listing looked up again in this pass");
  }
  asio::awaitable<PersonAndListing> personAndListing(const std::string&) override {
    throw std::logic_error("not in a pass");
    co_return PersonAndListing{personOf(0), PasskeyListing("", {}, {})};
  }
  static Person personOf(int orbadges) {
    std::vector<Orbadge> list;
    for (int i = 0; i < orbadges; ++i) {
      const std::string id = "orbadge-" + std::to_string(i);
      list.emplace_back(id,
                        Organization("org-" + std::to_string(i), "Org " + std::to_string(i),
                                     "#0A84FF", std::nullopt, std::nullopt),
                        id + "@example.com", "Engineer");
    }
    return Person("person", "Ada", "Lovelace", "Ada Lovelace", std::nullopt, std::move(list), {});
  }
};

class SystemList final : public SystemCredentialIdentityStore {
 public:
  asio::awaitable<void> replaceCredentialIdentities(
      std::vector<SystemCredentialIdentity>) override {
    co_return;
  }
};

class DeviceLockPresent final : public LocalAuthenticator {
 public:
  asio::awaitable<DeviceLock> deviceLock() override { co_return DeviceLock::present(std::nullopt); }
};

// A person with slots/10 Orbadges of ten relying parties each, the listing
// (with every passkey, or with none), and the rows a pass has written for
// every passkey (or none).
struct Sync {
  Sync(int slots, bool registered) : person(People::personOf(slots / relyingParties)) {
    PasskeyListing::Passkeys passkeys;
    PasskeyListing::Slots wanted;
    for (const Orbadge& orbadge : person.orbadges()) {
      for (int rp = 0; rp < relyingParties; ++rp) {
        PasskeySlot slot(orbadge.id(), "rp" + std::to_string(rp) + ".example");
        wanted.insert(slot);
        const std::string credentialId =
            base64URLEncode(bytesOf(orbadge.id() + "/" + slot.rpId() + "/credential-id-bytes"));
        passkeys.emplace(slot, Passkey("passkey", credentialId, slot.rpId(), "user-handle"));
      }
    }
    allListed.emplace(deviceId, passkeys, wanted);
    listing.emplace(deviceId, registered ? passkeys : PasskeyListing::Passkeys{}, wanted);
    PasskeyRows stored{session, {}};
    if (registered) stored.credentials = PasskeyIdentityProjection::rows(person, passkeys, {});
    auto keys = std::make_shared<Keys>();
    auto random = std::make_shared<SystemRandom>();
    set = std::make_unique<PasskeyCredentialSet>(
        PasskeyRegistration(std::make_shared<Server>(), std::make_shared<NoPersonalPasskeys>(),
                            DevicePasskeyMinter::unattested(keys, random),
                            std::make_shared<OneAtATime>()),
        DevicePasskeyCredentials::onAMac(std::make_shared<Rows>(std::move(stored)), keys,
                                         std::make_shared<NoDiagnostics>(),
                                         []() -> asio::awaitable<std::optional<std::string>> {
                                           co_return std::string(session);
                                         }),
        std::make_shared<People>(), std::make_shared<SystemList>(),
        std::make_shared<DeviceLockPresent>(), std::nullopt, std::make_shared<NoDiagnostics>(),
        io.get_executor(), random);
    set->open();
  }

  asio::io_context io;
  Person person;
  std::optional<PasskeyListing> allListed;
  std::optional<PasskeyListing> listing;
  std::unique_ptr<PasskeyCredentialSet> set;
};

void perSlot(benchmark::State& state) {
  state.counters["per_slot"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PassRowsProjectionFloor(benchmark::State& state) {
  const Sync sync(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    std::vector<PasskeyRow> rows =
        PasskeyIdentityProjection::rows(sync.person, sync.allListed->passkeys(), std::nullopt);
    benchmark::DoNotOptimize(rows.data());
  }
  perSlot(state);
}
BENCHMARK(PassRowsProjectionFloor)->Arg(10)->Arg(100)->Arg(1000);

void PassNothingToRegister(benchmark::State& state) {
  Sync sync(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    const std::optional<PassReport> report =
        await(sync.io, sync.set->runPass(sync.person, *sync.listing, std::string(session)));
    if (!report || !report->planned.empty()) state.SkipWithError("the pass planned something");
  }
  perSlot(state);
}
BENCHMARK(PassNothingToRegister)->Arg(10)->Arg(100)->Arg(1000);

void PassEverythingToRegister(benchmark::State& state) {
  Sync sync(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    const std::optional<PassReport> report =
        await(sync.io, sync.set->runPass(sync.person, *sync.listing, std::string(session)));
    if (!report || report->registered.size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("not every slot was registered");
    }
  }
  perSlot(state);
}
BENCHMARK(PassEverythingToRegister)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
}  // namespace kavori
