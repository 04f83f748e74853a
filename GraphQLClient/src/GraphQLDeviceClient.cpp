/*
 * Registers this device with the server and later reports it as seen, each through one mutation. A
 * mutation that went through may still carry errors in its payload, so both methods look at that
 * list before they count the call as done. Refusals leave as GraphQL errors with the payload's
 * messages, except for an unknown device, which has its own error.
 */
#include "GraphQLClient/GraphQLDeviceClient.hpp"

#include <algorithm>

#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/MutationSequence.hpp"
#include "graphql-schema/PayloadErrors.hpp"
#include "graphql-schema/generated/MarkDeviceSeenMutation.hpp"
#include "graphql-schema/generated/RegisterDeviceMutation.hpp"

namespace kavori {

using graphql::GraphQLNullable;
using GraphQLSchema::MarkDeviceSeenInput;
using GraphQLSchema::MarkDeviceSeenMutation;
using GraphQLSchema::RegisterDeviceInput;
using GraphQLSchema::RegisterDeviceMutation;

asio::awaitable<std::string> GraphQLDeviceClient::registerDevice(std::string installId,
                                                                 DeviceMetadata metadata) {
  // Absent metadata goes as an explicit null; the biometric flag not at all.
  RegisterDeviceMutation mutation(RegisterDeviceInput(
      std::move(installId), GraphQLNullable<std::string>::orNull(std::move(metadata.appVersion)),
      GraphQLNullable<std::string>::orNull(std::move(metadata.osVersion)),
      GraphQLNullable<std::string>::orNull(std::move(metadata.model)),
      GraphQLNullable<std::string>::orNull(std::move(metadata.locale)),
      GraphQLNullable<std::string>::orNull(std::move(metadata.timeZone)),
      GraphQLNullable<bool>::absent()));
  const RegisterDeviceMutation::Data data =
      co_await performMutation(graphQL_, std::move(mutation), "RegisterDevice");

  const auto payload = data.registerDevice();
  // Errors decide first: a payload that brings both errors and a device is still a failure. An
  // empty list counts the same as none.
  if (const auto errors = payload.errors(); errors && !errors->empty()) {
    throw GraphQLClientError::graphQL(GraphQLSchema::payloadErrorMessages(*errors), {});
  }
  const auto device = payload.device();
  // Neither errors nor a device leaves no id to return, so this is reported as missing data.
  if (!device) throw GraphQLClientError::missingData();
  co_return device->id();
}

asio::awaitable<void> GraphQLDeviceClient::markSeen(std::string deviceId,
                                                    std::optional<bool> biometricUnlock) {
  // An unknown biometric state is left out of the input, while false is sent as false.
  MarkDeviceSeenMutation mutation(
      MarkDeviceSeenInput(std::move(deviceId), GraphQLNullable<bool>::orAbsent(biometricUnlock)));
  const MarkDeviceSeenMutation::Data data =
      co_await performMutation(graphQL_, std::move(mutation), "MarkDeviceSeen");

  const auto errors = data.markDeviceSeen().errors();
  if (!errors || errors->empty()) co_return;
  // One such entry is enough, wherever it stands in the list; the messages of the other entries
  // are then not reported.
  const bool deviceNotFound = std::any_of(errors->begin(), errors->end(), [](const auto& entry) {
    return entry.asDeviceNotFoundError().has_value();
  });
  if (deviceNotFound) throw MarkDeviceSeenError(MarkDeviceSeenErrorCase::deviceNotFound);
  throw GraphQLClientError::graphQL(GraphQLSchema::payloadErrorMessages(*errors), {});
}

}  // namespace kavori
