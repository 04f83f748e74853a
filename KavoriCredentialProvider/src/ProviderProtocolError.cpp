#include "KavoriCredentialProvider/ProviderProtocolError.hpp"

namespace kavori {

std::string_view ProviderProtocolError::caseName(ProviderProtocolErrorCase c) {
  switch (c) {
    case ProviderProtocolErrorCase::noRequest:
      return "noRequest";
    case ProviderProtocolErrorCase::shortFrame:
      return "shortFrame";
    case ProviderProtocolErrorCase::frameTimedOut:
      return "frameTimedOut";
    case ProviderProtocolErrorCase::frameTooLong:
      return "frameTooLong";
    case ProviderProtocolErrorCase::notJSON:
      return "notJSON";
    case ProviderProtocolErrorCase::badRequest:
      return "badRequest";
    case ProviderProtocolErrorCase::ioFailed:
      return "ioFailed";
  }
  return "unknown";
}

}  // namespace kavori
