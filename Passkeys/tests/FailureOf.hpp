#pragma once

#include <exception>
#include <string>

#include "AppFoundation/FailureCase.hpp"

namespace kavori::testing {

// The reportable name of what `run` threw; empty when it threw nothing.
template <class Run>
std::string failureOf(Run run) {
  try {
    run();
  } catch (const std::exception& error) {
    return FailureCase(error).name();
  }
  return "";
}

}  // namespace kavori::testing
