#pragma once

#include "GraphQLClient/KavoriGraphQL.hpp"
#include "device/DeviceClient.hpp"

namespace kavori {

// Device registration and sightings over the GraphQL API. Registration sends
// every absent metadata field as an explicit null; a sighting leaves out a
// biometric flag it does not know.
class GraphQLDeviceClient final : public DeviceClient {
 public:
  explicit GraphQLDeviceClient(KavoriGraphQL graphQL) : graphQL_(std::move(graphQL)) {}

  // The id of the device the server answered. Error entries fail with
  // GraphQLClientError::graphQL (one message per entry, no codes); an answer
  // without a device with missingData.
  asio::awaitable<std::string> registerDevice(std::string installId,
                                              DeviceMetadata metadata) override;
  // MarkDeviceSeenError when any entry says the server knows no such device;
  // other entries fail as for a registration.
  asio::awaitable<void> markSeen(std::string deviceId,
                                 std::optional<bool> biometricUnlock) override;

 private:
  KavoriGraphQL graphQL_;
};

}  // namespace kavori
