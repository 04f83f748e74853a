#include "Passkeys/UnattestedPersonalPasskeyRegistration.hpp"

#include <utility>

#include "platform/Error.hpp"

namespace kavori {
namespace {

// Fills the professional side of a registration that registers only the
// personal passkey.
class NoProfessionalPasskeys final : public PasskeyRegistrationAPI {
 public:
  class Unattested final : public Error {
   public:
    std::string typeName() const override { return "Unattested"; }
  };

  asio::awaitable<std::string> requestPasskeyChallenge(std::string, std::string,
                                                       std::string) override {
    throw Unattested();
    co_return std::string();
  }
  asio::awaitable<Passkey> createPasskeyCredential(CreatePasskeyCredentialRequest) override {
    throw Unattested();
    co_return Passkey({}, {}, {}, {});
  }
};

}  // namespace

UnattestedPersonalPasskeyRegistration::UnattestedPersonalPasskeyRegistration(
    std::shared_ptr<PersonalPasskeyAPI> personal, std::shared_ptr<DeviceKeyStore> keyStore,
    std::shared_ptr<RandomSource> random)
    : registration_(std::make_shared<NoProfessionalPasskeys>(), std::move(personal),
                    DevicePasskeyMinter::unattested(std::move(keyStore), std::move(random)),
                    std::make_shared<OneAtATime>()) {}

asio::awaitable<RegisteredPersonalPasskey> UnattestedPersonalPasskeyRegistration::registerPasskey(
    std::string deviceId) const {
  co_return co_await registration_.registerPasskey(
      PasskeyKind<RegisteredPersonalPasskey>::personal(), std::move(deviceId));
}

}  // namespace kavori
