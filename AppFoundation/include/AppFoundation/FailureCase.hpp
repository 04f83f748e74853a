#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

namespace kavori {

// The stable name under which a failure leaves the Mac in reports: the error's
// type name and case path, the short domain and code of a platform error, or
// the parts a failure gives itself (each checked, so no free text escapes).
// Naming never fails.
class FailureCase {
 public:
  explicit FailureCase(const std::exception& error);
  // Also names what is not a std::exception, by its type; a null pointer
  // names nothing (the empty name).
  explicit FailureCase(const std::exception_ptr& error);

  const std::string& name() const { return name_; }

  bool operator==(const FailureCase&) const = default;

 private:
  std::string name_;
};

}  // namespace kavori

template <>
struct std::hash<kavori::FailureCase> {
  std::size_t operator()(const kavori::FailureCase& failure) const noexcept {
    return std::hash<std::string>{}(failure.name());
  }
};
