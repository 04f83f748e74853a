#pragma once

#include <string>

namespace kavori {

// A security key's PIN as the person typed it: kept no longer than the
// attempt that uses it, and wiped from memory when it goes. Never logged.
class SecurityKeyPin {
 public:
  explicit SecurityKeyPin(std::string text) : text_(std::move(text)) {}
  ~SecurityKeyPin();
  SecurityKeyPin(SecurityKeyPin&& other) noexcept;
  SecurityKeyPin& operator=(SecurityKeyPin&& other) noexcept;
  SecurityKeyPin(const SecurityKeyPin&) = delete;
  SecurityKeyPin& operator=(const SecurityKeyPin&) = delete;

  const std::string& text() const { return text_; }

 private:
  void wipe() noexcept;

  std::string text_;
};

}  // namespace kavori
