#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/CredentialIdentityStore.hpp"

namespace kavori {

// The provider's credential list and its switch in the app-group container,
// where the provider host (whatever starts the provider for a sign-in) reads
// both:
//
// - "credential-identities.json": the list, replaced as a whole file at once,
//   so that a reader finds the previous list or the new one, never a part:
//     {"passkeys":[{"relyingPartyIdentifier":"example.com",
//                   "userName":"Acme, Engineer",
//                   "credentialID":"<base64url, no padding>",
//                   "userHandle":"<base64url, no padding>",
//                   "recordIdentifier":"<text>"}, ...]}
//   Members in this order, compact; no file reads as an empty list.
// - "credential-provider-enabled": the switch, on while this file exists.
//
// The folder is made (0700) on the first write; files are 0600.
class AppGroupCredentialIdentityStore final : public CredentialIdentityStore {
 public:
  static constexpr const char* listFileName = "credential-identities.json";
  static constexpr const char* enabledFlagName = "credential-provider-enabled";
  // The longest list read: an entry takes some two hundred bytes.
  static constexpr std::size_t maximumListSize = 4 * 1024 * 1024;

  // `container`: the app group's container folder.
  explicit AppGroupCredentialIdentityStore(std::filesystem::path container);

  State state() const override;
  void replaceCredentialIdentityEntries(
      const std::vector<PasskeyCredentialIdentity>& entries) override;

  // The list as the provider host reads it. Throws
  // CredentialIdentityStoreError (unreadable) for a file this store did not
  // write, and for anything but the person's own plain file of at most
  // `maximumListSize` bytes, not writable by the group or others
  // (CheckedFile.hpp).
  std::vector<PasskeyCredentialIdentity> credentialIdentityEntries() const;

  // Turns the provider on or off, as the person does in the settings. Throws
  // CredentialIdentityStoreError (unwritable).
  void setEnabled(bool enabled);

  // The list file's bytes for `entries`. Throws CredentialIdentityStoreError
  // (unwritable) for a text that is not UTF-8.
  static std::string encoded(const std::vector<PasskeyCredentialIdentity>& entries);
  // Throws CredentialIdentityStoreError (unreadable).
  static std::vector<PasskeyCredentialIdentity> decoded(std::string_view contents);

  const std::filesystem::path& listFile() const { return listFile_; }
  const std::filesystem::path& enabledFlag() const { return enabledFlag_; }

 private:
  std::filesystem::path container_;
  std::filesystem::path listFile_;
  std::filesystem::path enabledFlag_;
};

}  // namespace kavori
