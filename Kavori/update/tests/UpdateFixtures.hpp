#pragma once

// What the updater's tests build their feeds, archives and bundles with.

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Bytes.hpp"
#include "platform/Ed25519.hpp"
#include "platform/PropertyList.hpp"
#include "platform/SHA256.hpp"
#include "testing/ChildProcess.hpp"

namespace kavori::testing {

inline Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

inline Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(std::filesystem::file_size(path));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline void writeFile(const std::filesystem::path& path, ByteView bytes, mode_t mode = 0644) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

// An Ed25519 key of the test's own, signing in the process.
class TestSigner {
 public:
  TestSigner() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) throw std::runtime_error("no Ed25519 key");
    key_.reset(key);
  }

  Ed25519PublicKey publicKey() const {
    Ed25519PublicKey::RawRepresentation raw{};
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &length);
    return *Ed25519PublicKey::fromRaw(raw);
  }

  Bytes sign(ByteView message) const {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    Bytes signature(64);
    std::size_t length = signature.size();
    if (EVP_DigestSignInit_ex(context.get(), nullptr, nullptr, nullptr, nullptr, key_.get(),
                              nullptr) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) !=
            1) {
      throw std::runtime_error("Ed25519 signing failed");
    }
    return signature;
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};

// The facts of a feed as the signing tool writes them.
inline std::string factsJSON(const std::string& version, const std::string& build,
                             const std::string& url, ByteView archive, std::uint64_t installedSize,
                             const Bytes& archiveSignature) {
  return "{\"version\":\"" + version + "\",\"build\":\"" + build + "\",\"url\":\"" + url +
         "\",\"size\":" + std::to_string(archive.size()) +
         ",\"installedSize\":" + std::to_string(installedSize) + ",\"sha256\":\"" +
         hexEncode(sha256(archive)) + "\",\"signature\":\"" + base64Encode(archiveSignature) +
         "\"}";
}

inline std::string envelope(ByteView facts, ByteView signature) {
  return "{\"update\":\"" + base64Encode(facts) + "\",\"signature\":\"" + base64Encode(signature) +
         "\"}";
}

// A tar archive built in memory, entry by entry.
class TarBuilder {
 public:
  enum class Compression { none, gzip, xz, bzip2 };

  explicit TarBuilder(Compression compression = Compression::gzip) : writer_(archive_write_new()) {
    archive_write_set_format_pax_restricted(writer_);
    switch (compression) {
      case Compression::none:
        break;
      case Compression::gzip:
        archive_write_add_filter_gzip(writer_);
        break;
      case Compression::xz:
        archive_write_add_filter_xz(writer_);
        break;
      case Compression::bzip2:
        archive_write_add_filter_bzip2(writer_);
        break;
    }
    archive_write_set_bytes_in_last_block(writer_, 1);
    archive_write_open(writer_, &out_, nullptr, &TarBuilder::append, nullptr);
  }
  ~TarBuilder() { archive_write_free(writer_); }
  TarBuilder(const TarBuilder&) = delete;
  TarBuilder& operator=(const TarBuilder&) = delete;

  TarBuilder& file(const std::string& path, std::string_view contents, mode_t mode = 0644) {
    return add(path, AE_IFREG, mode, contents);
  }
  TarBuilder& directory(const std::string& path, mode_t mode = 0755) {
    return add(path, AE_IFDIR, mode, {});
  }
  TarBuilder& symlink(const std::string& path, const std::string& target) {
    return add(path, AE_IFLNK, 0777, {}, target);
  }
  TarBuilder& hardlink(const std::string& path, const std::string& target) {
    return add(path, AE_IFREG, 0644, {}, {}, target);
  }
  // A device or a pipe (AE_IFCHR, AE_IFBLK, AE_IFIFO); tar holds no sockets.
  TarBuilder& special(const std::string& path, unsigned int type) {
    return add(path, type, 0644, {});
  }

  Bytes finish() {
    archive_write_close(writer_);
    return out_;
  }

 private:
  TarBuilder& add(const std::string& path, unsigned int type, mode_t mode,
                  std::string_view contents, const std::string& symlink = {},
                  const std::string& hardlink = {}) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, path.c_str());
    archive_entry_set_filetype(entry, type);
    archive_entry_set_perm(entry, mode);
    archive_entry_set_size(entry, static_cast<la_int64_t>(contents.size()));
    if (!symlink.empty()) archive_entry_set_symlink(entry, symlink.c_str());
    if (!hardlink.empty()) archive_entry_set_hardlink(entry, hardlink.c_str());
    archive_write_header(writer_, entry);
    if (!contents.empty()) archive_write_data(writer_, contents.data(), contents.size());
    archive_entry_free(entry);
    return *this;
  }

  static la_ssize_t append(archive*, void* out, const void* data, size_t length) {
    auto* bytes = static_cast<Bytes*>(out);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), begin, begin + length);
    return static_cast<la_ssize_t>(length);
  }

  archive* writer_;
  Bytes out_;
};

// An app bundle's information property list.
inline std::string infoPlist(const std::string& version, const std::string& build,
                             const std::string& identifier = "org.kavori.macos",
                             const std::map<std::string, std::string>& more = {}) {
  PlistValue::Dictionary info{{"CFBundleIdentifier", PlistValue(identifier)},
                              {"CFBundleExecutable", PlistValue("Kavori")},
                              {"CFBundleShortVersionString", PlistValue(version)},
                              {"CFBundleVersion", PlistValue(build)}};
  for (const auto& [key, value] : more) info[key] = PlistValue(value);
  return xmlPropertyList(PlistValue(info));
}

// Everything of a folder that an update could change: each entry's path,
// kind, permission bits and contents or link target.
inline std::string treeDigest(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    struct stat status {};
    ::lstat(it->path().c_str(), &status);
    std::string what = std::to_string(status.st_mode);
    if (S_ISLNK(status.st_mode)) {
      what += " -> " + std::filesystem::read_symlink(it->path()).string();
    } else if (S_ISREG(status.st_mode)) {
      what += " " + hexEncode(sha256(readFile(it->path())));
    }
    entries[std::filesystem::relative(it->path(), root).string()] = what;
  }
  std::string all;
  for (const auto& [path, what] : entries) all += path + " " + what + "\n";
  return hexEncode(sha256(bytesOf(all)));
}

// scripts/update-signing.sh, as a publisher runs it.
struct SigningTool {
  static std::filesystem::path script() { return KAVORI_UPDATE_SIGNING_TOOL; }

  // Makes a key pair; the public key as the build takes it.
  static std::string keygen(const std::filesystem::path& privateKey) {
    ChildProcess tool("/bin/bash", {script().string(), "keygen", privateKey.string()});
    const auto line = tool.readLine();
    if (tool.wait() != 0 || !line) throw std::runtime_error("keygen failed");
    return *line;
  }

  // The signed feed of `archive`.
  static Bytes sign(const std::filesystem::path& privateKey, const std::filesystem::path& archive,
                    const std::string& version, const std::string& build, const std::string& url,
                    std::optional<std::uint64_t> installedSize = std::nullopt) {
    const auto feed = archive.string() + ".feed.json";
    std::vector<std::string> arguments{script().string(),
                                       "sign",
                                       privateKey.string(),
                                       archive.string(),
                                       version,
                                       build,
                                       url,
                                       feed};
    if (installedSize) arguments.push_back(std::to_string(*installedSize));
    if (runProgram("/bin/bash", arguments) != 0) throw std::runtime_error("signing failed");
    return readFile(feed);
  }
};

}  // namespace kavori::testing
