#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/DeviceMetadata.hpp"

namespace kavori {
namespace {

struct FixedNamer final : DeviceModelNaming {
  explicit FixedNamer(std::string name) : name(std::move(name)) {}
  std::string modelName() const override { return name; }
  std::string name;
};

// Takes a PlistValue rather than a string so that a test can also supply a version of the wrong
// type. The build number is there to show that it does not end up in the app version.
InMemoryBundle bundleWithVersion(PlistValue version) {
  return InMemoryBundle(PlistDictionary{{"CFBundleShortVersionString", std::move(version)},
                                        {"CFBundleVersion", PlistValue("1234")}});
}

TEST(DeviceMetadataTest, DescribesThisComputerFromTheBundleAndTheHost) {
  FixedHostInfo host;
  host.version = {15, 4, 0};
  host.locale = "de_CH";
  host.timeZone = "Europe/Zurich";
  const FixedNamer namer("Mac15,3");
  // The patch number is 0, so 15.4.0 is expected as "15.4"; the namer's answer becomes the model.
  EXPECT_EQ(DeviceMetadata::current(bundleWithVersion(PlistValue("2.3.1")), host, &namer),
            (DeviceMetadata{"2.3.1", "15.4", "Mac15,3", "de_CH", "Europe/Zurich"}));
}

TEST(DeviceMetadataTest, TheSystemVersionShowsAPatchNumberOnlyFromOne) {
  // Only a zero patch number is dropped: 12.0.0 keeps its minor zero as "12.0", and 22.10.0 keeps
  // both digits of its minor number.
  const std::vector<std::pair<OperatingSystemVersion, std::string>> rows = {{{15, 4, 0}, "15.4"},
                                                                            {{15, 4, 1}, "15.4.1"},
                                                                            {{15, 4, 2}, "15.4.2"},
                                                                            {{12, 0, 0}, "12.0"},
                                                                            {{22, 10, 0}, "22.10"}};
  const InMemoryBundle bundle(std::nullopt);
  for (const auto& [version, expected] : rows) {
    FixedHostInfo host;
    host.version = version;
    EXPECT_EQ(DeviceMetadata::current(bundle, host, nullptr).osVersion, expected);
  }
}

TEST(DeviceMetadataTest, AbsentValuesStayAbsent) {
  FixedHostInfo host;
  const FixedNamer emptyNamer("");

  // A namer's empty answer is used as it is; without a namer the kernel's
  // machine name stands in, and an empty or missing one is absent.
  EXPECT_EQ(DeviceMetadata::current(InMemoryBundle(std::nullopt), host, &emptyNamer).model, "");
  // The same host is changed step by step from here on, so the order of these checks matters.
  host.machineName = "x86_64";
  EXPECT_EQ(DeviceMetadata::current(InMemoryBundle(std::nullopt), host, nullptr).model, "x86_64");
  host.machineName = "";
  EXPECT_EQ(DeviceMetadata::current(InMemoryBundle(std::nullopt), host, nullptr).model,
            std::nullopt);
  host.machineName.reset();
  EXPECT_EQ(DeviceMetadata::current(InMemoryBundle(std::nullopt), host, nullptr).model,
            std::nullopt);

  // The app version only as text.
  EXPECT_EQ(DeviceMetadata::current(InMemoryBundle(std::nullopt), host, nullptr).appVersion,
            std::nullopt);
  EXPECT_EQ(DeviceMetadata::current(InMemoryBundle(PlistDictionary{}), host, nullptr).appVersion,
            std::nullopt);
  // The number 2 is not converted to "2"; a version that is not text counts as absent.
  EXPECT_EQ(DeviceMetadata::current(bundleWithVersion(PlistValue(2)), host, nullptr).appVersion,
            std::nullopt);
}

}  // namespace
}  // namespace kavori
