#pragma once

#include <string>

namespace kavori {

// Names the computer's hardware model; the app shell implements it.
class DeviceModelNaming {
 public:
  virtual ~DeviceModelNaming() = default;
  // The model's name, or an empty text when the platform reports none.
  virtual std::string modelName() const = 0;
};

}  // namespace kavori
