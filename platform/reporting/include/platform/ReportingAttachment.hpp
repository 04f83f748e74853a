#pragma once

#include <string>

#include "platform/Bytes.hpp"

namespace kavori {

// A file that travels with one event.
struct ReportingAttachment {
  Bytes data;
  std::string filename;
  std::string contentType;

  bool operator==(const ReportingAttachment&) const = default;
};

}  // namespace kavori
