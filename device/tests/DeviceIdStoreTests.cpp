/*
 * Runs the device identifier store over the fixture's keychain and then both identifier stores
 * over one that refuses, checking that text, item tags and errors come through unaltered.
 */
#include "IdentifierStoreTest.hpp"

namespace kavori {
namespace {

TEST_F(IdentifierStoreTest, TheDeviceIdIsExactlyWhatWasSetAndSettingKeepsAnItemsTag) {
  EXPECT_EQ(run(deviceIds.deviceId()), std::nullopt);

  // The non-ASCII letter and the trailing space would expose any trimming or re-encoding of the
  // text.
  run(deviceIds.setDeviceId("device-ü-42 "));
  EXPECT_EQ(run(deviceIds.deviceId()), "device-ü-42 ");
  run(deviceIds.setDeviceId("device-43"));
  EXPECT_EQ(run(deviceIds.deviceId()), "device-43");

  // The item gets its tag here, since setDeviceId takes none; the replace further down names that
  // tag and so notices if setting the identifier dropped it.
  run(secureStore->write(bytesOf("tagged"), "org.kavori.deviceId", "fence"));
  run(deviceIds.setDeviceId("device-44"));
  EXPECT_EQ(run(deviceIds.deviceId()), "device-44");
  EXPECT_TRUE(
      run(secureStore->replace(bytesOf("device-45"), "org.kavori.deviceId", "fence", "fence")))
      << "the item still carries its tag";

  // An item that exists but is empty reads like no item.
  run(secureStore->write(Bytes{}, "org.kavori.deviceId"));
  EXPECT_EQ(run(deviceIds.deviceId()), std::nullopt);
}

TEST_F(IdentifierStoreTest, KeychainErrorsReachTheCallerUnchanged) {
  const auto refusing = std::make_shared<RefusingStore>();
  KeychainInstallIdStore installs(refusing, random);
  KeychainDeviceIdStore devices(refusing);
  const SecureStoreError expected = RefusingStore::refusal();

  EXPECT_EQ(thrown([&] { return installs.installId(); }), expected);
  EXPECT_EQ(thrown([&] { return installs.installIdIfPresent(); }), expected);
  EXPECT_EQ(thrown([&] { return devices.deviceId(); }), expected);
  EXPECT_EQ(thrown([&] { return devices.setDeviceId("d"); }), expected);
  // A failed call leaves the way free for the next one.
  EXPECT_EQ(thrown([&] { return installs.installId(); }), expected);
}

}  // namespace
}  // namespace kavori
