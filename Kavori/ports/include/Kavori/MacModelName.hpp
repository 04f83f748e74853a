#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "device/DeviceModelNaming.hpp"

namespace kavori {

// The computer's model as its firmware names it: the DMI product name the
// kernel shows in "sys/class/dmi/id/product_name" ("ThinkPad X1 Carbon Gen
// 11", "20XW0055GE"). The text ends at its first NUL byte and loses the line
// break the kernel adds; anything else is kept as the firmware wrote it.
class MacModelName final : public DeviceModelNaming {
 public:
  // `root`: where the system's files are ("/"; tests give a folder of their own).
  explicit MacModelName(std::filesystem::path root = "/") : root_(std::move(root)) {}

  // Empty when there is no such file (no DMI: a virtual machine without it,
  // an ARM board), it cannot be read, or it is not UTF-8 text.
  std::string modelName() const override { return read().value_or(""); }

  // The same, but nothing where modelName() gives an empty text.
  std::optional<std::string> read() const;

 private:
  std::filesystem::path root_;
};

}  // namespace kavori
