#include "platform/AppGroupCredentialIdentityStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/AtomicFile.hpp"
#include "platform/CheckedFile.hpp"
#include "platform/CredentialIdentityStoreError.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/JSONDecoding.hpp"
#include "platform/Paths.hpp"

namespace kavori {
namespace {

using Json = nlohmann::ordered_json;

CredentialIdentityStoreError unwritable(std::string detail) {
  return CredentialIdentityStoreError(CredentialIdentityStoreErrorCase::unwritable,
                                      std::move(detail));
}
CredentialIdentityStoreError unreadable(std::string detail) {
  return CredentialIdentityStoreError(CredentialIdentityStoreErrorCase::unreadable,
                                      std::move(detail));
}

Bytes bytesMember(const Json& entry, const std::string& key, const CodingPath& path) {
  const std::string text = JSONDecoding::requiredString(entry, key, path);
  // As written: the URL alphabet alone, without padding.
  const bool urlAlphabet = std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_';
  });
  Bytes bytes;
  if (!urlAlphabet || !base64URLDecodeText(text, bytes)) {
    throw unreadable(key + " is not base64url");
  }
  return bytes;
}

}  // namespace

AppGroupCredentialIdentityStore::AppGroupCredentialIdentityStore(std::filesystem::path container)
    : container_(std::move(container)),
      listFile_(container_ / listFileName),
      enabledFlag_(container_ / enabledFlagName) {}

CredentialIdentityStore::State AppGroupCredentialIdentityStore::state() const {
  struct stat status {};
  return State{::stat(enabledFlag_.c_str(), &status) == 0 && S_ISREG(status.st_mode)};
}

void AppGroupCredentialIdentityStore::replaceCredentialIdentityEntries(
    const std::vector<PasskeyCredentialIdentity>& entries) {
  const std::string contents = encoded(entries);
  try {
    createPrivateDirectory(container_, container_.parent_path());
    replaceFileAtomically(listFile_, contents);
  } catch (const std::system_error& error) {
    throw unwritable(error.what());
  }
}

std::vector<PasskeyCredentialIdentity> AppGroupCredentialIdentityStore::credentialIdentityEntries()
    const {
  std::string contents;
  try {
    contents = CheckedFile::read(listFile_, {maximumListSize, CheckedFile::Owner::person});
  } catch (const CheckedFileError& refused) {
    if (refused.kind() == CheckedFileErrorCase::notFound) return {};
    throw unreadable(refused.description());
  }
  return decoded(contents);
}

void AppGroupCredentialIdentityStore::setEnabled(bool enabled) {
  if (!enabled) {
    if (::unlink(enabledFlag_.c_str()) != 0 && errno != ENOENT) {
      throw unwritable("unlink " + enabledFlag_.string() + ": " + std::strerror(errno));
    }
    return;
  }
  try {
    createPrivateDirectory(container_, container_.parent_path());
  } catch (const std::system_error& error) {
    throw unwritable(error.what());
  }
  FileDescriptor flag(::open(enabledFlag_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!flag) throw unwritable("open " + enabledFlag_.string() + ": " + std::strerror(errno));
}

std::string AppGroupCredentialIdentityStore::encoded(
    const std::vector<PasskeyCredentialIdentity>& entries) {
  Json passkeys = Json::array();
  for (const PasskeyCredentialIdentity& entry : entries) {
    Json object = Json::object();
    object["relyingPartyIdentifier"] = entry.relyingPartyIdentifier;
    object["userName"] = entry.userName;
    object["credentialID"] = base64URLEncodeBytes(entry.credentialID, false);
    object["userHandle"] = base64URLEncodeBytes(entry.userHandle, false);
    object["recordIdentifier"] = entry.recordIdentifier;
    passkeys.push_back(std::move(object));
  }
  Json document = Json::object();
  document["passkeys"] = std::move(passkeys);
  try {
    return document.dump();
  } catch (const Json::type_error& error) {
    // A text that is not UTF-8: JSON cannot carry it.
    throw unwritable(error.what());
  }
}

std::vector<PasskeyCredentialIdentity> AppGroupCredentialIdentityStore::decoded(
    std::string_view contents) {
  std::vector<PasskeyCredentialIdentity> entries;
  try {
    const Json document = JSONDecoding::parse(bytesOf(contents));
    const Json& passkeys = JSONDecoding::array(
        JSONDecoding::required(JSONDecoding::object(document, {}), "passkeys", "Array<Any>", {}),
        JSONDecoding::appending({}, "passkeys"));
    std::size_t index = 0;
    for (const Json& element : passkeys) {
      const CodingPath path =
          JSONDecoding::appendingIndex(JSONDecoding::appending({}, "passkeys"), index++);
      const Json& entry = JSONDecoding::object(element, path);
      entries.push_back(PasskeyCredentialIdentity{
          JSONDecoding::requiredString(entry, "relyingPartyIdentifier", path),
          JSONDecoding::requiredString(entry, "userName", path),
          bytesMember(entry, "credentialID", path),
          bytesMember(entry, "userHandle", path),
          JSONDecoding::requiredString(entry, "recordIdentifier", path),
      });
    }
  } catch (const DecodingError& error) {
    throw unreadable(error.what());
  }
  return entries;
}

}  // namespace kavori
