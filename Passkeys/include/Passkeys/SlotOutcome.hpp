#pragma once

#include <exception>
#include <utility>

namespace kavori {

// How one planned slot of a pass ended: registered, or skipped because its
// registration failed with `error()`.
class SlotOutcome {
 public:
  enum class Case { skipped, registered };

  static SlotOutcome skipped(std::exception_ptr error) {
    return SlotOutcome(Case::skipped, std::move(error));
  }
  static SlotOutcome registered() { return SlotOutcome(Case::registered, nullptr); }

  Case kind() const { return case_; }
  bool isRegistered() const { return case_ == Case::registered; }
  // The failure of a skipped slot; null for a registered one.
  const std::exception_ptr& error() const { return error_; }

 private:
  SlotOutcome(Case c, std::exception_ptr error) : case_(c), error_(std::move(error)) {}

  Case case_;
  std::exception_ptr error_;
};

}  // namespace kavori
