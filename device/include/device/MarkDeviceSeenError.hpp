#pragma once

#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class MarkDeviceSeenErrorCase {
  // The server knows no device with the identifier.
  deviceNotFound,
};

class MarkDeviceSeenError final : public CaseError<MarkDeviceSeenError, MarkDeviceSeenErrorCase> {
 public:
  explicit MarkDeviceSeenError(MarkDeviceSeenErrorCase c = MarkDeviceSeenErrorCase::deviceNotFound)
      : CaseError(c) {}
  static std::string_view caseName(MarkDeviceSeenErrorCase) { return "deviceNotFound"; }
};

}  // namespace kavori
