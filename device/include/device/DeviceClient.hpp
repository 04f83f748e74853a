#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

#include "device/DeviceMetadata.hpp"
#include "device/MarkDeviceSeenError.hpp"

namespace kavori {

// The server's side of devices; the GraphQL layer implements it.
class DeviceClient {
 public:
  virtual ~DeviceClient() = default;

  // Registers this computer; the result is the device identifier the server
  // assigned. Every failure is thrown.
  virtual asio::awaitable<std::string> registerDevice(std::string installId,
                                                      DeviceMetadata metadata) = 0;
  // Tells the server that the device is in use. Throws MarkDeviceSeenError
  // (`deviceNotFound`) when the server knows no device with the identifier;
  // every other failure as it is.
  virtual asio::awaitable<void> markSeen(std::string deviceId,
                                         std::optional<bool> biometricUnlock) = 0;
};

}  // namespace kavori
