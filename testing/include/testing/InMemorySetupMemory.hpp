#pragma once

// Header-only: for the tests of libraries that link MacCore.

#include <vector>

#include "MacCore/SetupMemory.hpp"

namespace kavori::testing {

// The remembered setup state in memory, with every write kept in order.
class InMemorySetupMemory final : public SetupMemory {
 public:
  explicit InMemorySetupMemory(SetupState initial = SetupState::notSetUp) : state(initial) {}

  SetupState read() const override { return state; }
  void write(SetupState newState) override {
    state = newState;
    writes.push_back(newState);
  }

  SetupState state;
  std::vector<SetupState> writes;
};

}  // namespace kavori::testing
