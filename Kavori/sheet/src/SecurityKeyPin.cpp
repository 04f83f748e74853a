#include "Kavori/SecurityKeyPin.hpp"

#include <openssl/crypto.h>

namespace kavori {

SecurityKeyPin::~SecurityKeyPin() {
  wipe();
}

SecurityKeyPin::SecurityKeyPin(SecurityKeyPin&& other) noexcept : text_(other.text_) {
  other.wipe();
}

SecurityKeyPin& SecurityKeyPin::operator=(SecurityKeyPin&& other) noexcept {
  if (this != &other) {
    wipe();
    text_ = other.text_;
    other.wipe();
  }
  return *this;
}

void SecurityKeyPin::wipe() noexcept {
  // The whole buffer: a short PIN lives inside the string object itself.
  OPENSSL_cleanse(text_.data(), text_.capacity());
  text_.clear();
}

}  // namespace kavori
