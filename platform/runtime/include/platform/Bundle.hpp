#pragma once

#include <filesystem>
#include <optional>

#include "platform/PropertyList.hpp"

namespace kavori {

// A program's bundle as the rest of the system sees it.
class Bundle {
 public:
  virtual ~Bundle() = default;
  // The bundle's information dictionary; nothing when the bundle has none.
  virtual std::optional<PlistDictionary> infoDictionary() const = 0;
};

// A bundle directory laid out as "<bundle>/Contents/Info.plist".
class DirectoryBundle final : public Bundle {
 public:
  explicit DirectoryBundle(std::filesystem::path bundleDirectory);

  // The bundle of the running program: the executable lives in
  // "<bundle>/Contents/MacOS/".
  static DirectoryBundle main();

  const std::filesystem::path& bundleURL() const { return directory_; }
  std::optional<PlistDictionary> infoDictionary() const override;

 private:
  std::filesystem::path directory_;
};

// A bundle whose dictionary is given, for tests.
class InMemoryBundle final : public Bundle {
 public:
  explicit InMemoryBundle(std::optional<PlistDictionary> info) : info_(std::move(info)) {}
  std::optional<PlistDictionary> infoDictionary() const override { return info_; }

 private:
  std::optional<PlistDictionary> info_;
};

}  // namespace kavori
