#pragma once

#include <string>
#include <utility>

namespace kavori {

// A passkey as the server has recorded it for this Mac.
class Passkey {
 public:
  Passkey(std::string id, std::string credentialId, std::string rpId, std::string userHandle)
      : id_(std::move(id)),
        credentialId_(std::move(credentialId)),
        rpId_(std::move(rpId)),
        userHandle_(std::move(userHandle)) {}

  // The server's identifier of the record, not the credential identifier.
  const std::string& id() const { return id_; }
  const std::string& credentialId() const { return credentialId_; }
  const std::string& rpId() const { return rpId_; }
  const std::string& userHandle() const { return userHandle_; }

  bool operator==(const Passkey&) const = default;

 private:
  std::string id_;
  std::string credentialId_;
  std::string rpId_;
  std::string userHandle_;
};

}  // namespace kavori
