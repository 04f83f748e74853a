#pragma once

#include "Passkeys/DeviceAttestation.hpp"

namespace kavori {

// Attests nothing, at once, and never asks App Attest.
class NoDeviceAttestation final : public DeviceAttestation {
 public:
  asio::awaitable<std::optional<PasskeyRegistrationMaterial::AppAttestation>> attest(
      Bytes, Bytes, Bytes) override {
    co_return std::nullopt;
  }
};

}  // namespace kavori
