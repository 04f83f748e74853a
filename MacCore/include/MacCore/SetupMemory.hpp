#pragma once

#include "MacCore/SetupState.hpp"

namespace kavori {

// Where the app remembers its setup state. Only the app session writes it.
class SetupMemory {
 public:
  virtual ~SetupMemory() = default;

  // The remembered state; notSetUp when nothing, or nothing known, is stored.
  virtual SetupState read() const = 0;
  virtual void write(SetupState state) = 0;
};

}  // namespace kavori
