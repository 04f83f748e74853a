#pragma once

#include <asio/awaitable.hpp>

namespace kavori {

// Whether App Attest can be used on this computer.
class AppAttestSupport {
 public:
  virtual ~AppAttestSupport() = default;

  // Never throws.
  virtual asio::awaitable<bool> isSupported() = 0;
};

}  // namespace kavori
