#pragma once

#include <string>

#include "platform/Error.hpp"

namespace kavori {

// The server refused a proof again after the one new proof of a request.
class DPoPProofRefused final : public Error {
 public:
  std::string typeName() const override { return "DPoPProofRefused"; }
  std::string description() const override { return "The server refused the proof of possession."; }
};

}  // namespace kavori
