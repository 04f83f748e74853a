#include "platform/Bundle.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace kavori {

DirectoryBundle::DirectoryBundle(std::filesystem::path bundleDirectory)
    : directory_(std::move(bundleDirectory)) {}

DirectoryBundle DirectoryBundle::main() {
  std::error_code ec;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  // <bundle>/Contents/MacOS/<program>
  return DirectoryBundle(ec ? std::filesystem::path() : executable.parent_path().parent_path().parent_path());
}

std::optional<PlistDictionary> DirectoryBundle::infoDictionary() const {
  std::ifstream in(directory_ / "Contents" / "Info.plist", std::ios::binary);
  if (!in) return std::nullopt;
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto value = parsePropertyList(bytes);
  if (!value || !value->asDictionary()) return std::nullopt;
  return *value->asDictionary();
}

}  // namespace kavori
