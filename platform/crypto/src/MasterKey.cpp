#include "platform/MasterKey.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/AtomicFile.hpp"
#include "platform/CheckedFile.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/Log.hpp"

namespace kavori {

std::optional<MasterKey> MasterKey::fromBytes(ByteView bytes) {
  if (bytes.size() != size) return std::nullopt;
  MasterKey key;
  std::copy(bytes.begin(), bytes.end(), key.bytes_.begin());
  return key;
}

MasterKey& MasterKey::operator=(const MasterKey& other) {
  bytes_ = other.bytes_;
  return *this;
}

MasterKey::~MasterKey() {
  OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

bool MasterKey::operator==(const MasterKey& other) const {
  return CRYPTO_memcmp(bytes_.data(), other.bytes_.data(), size) == 0;
}

std::string_view MasterKeyKeeperError::caseName(MasterKeyKeeperErrorCase c) {
  switch (c) {
    case MasterKeyKeeperErrorCase::notAnswering:
      return "notAnswering";
    case MasterKeyKeeperErrorCase::failed:
      return "failed";
  }
  return "failed";
}

std::string MasterKeyKeeperError::description() const {
  return Error::description() + (detail_.empty() ? "" : ": " + detail_);
}

namespace {

MasterKeyKeeperError failed(std::string detail) {
  return MasterKeyKeeperError(MasterKeyKeeperErrorCase::failed, std::move(detail));
}

MasterKeyKeeperError notAnswering(std::string detail) {
  return MasterKeyKeeperError(MasterKeyKeeperErrorCase::notAnswering, std::move(detail));
}

std::string systemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

std::optional<MasterKey> FileMasterKeyKeeper::load() {
  FileDescriptor fd;
  try {
    // As ssh takes a private key: the person's own file, closed to everyone
    // else. A key anyone else could have read or put there opens nothing.
    fd = CheckedFile::open(file_, {MasterKey::size, CheckedFile::Owner::personOnly});
  } catch (const CheckedFileError& refused) {
    if (refused.kind() == CheckedFileErrorCase::notFound) return std::nullopt;
    UnifiedLog::logger(platformLogSubsystem, "keychain")
        .error("The keychain's key file is refused: it {}", {pub(refused.reason())});
    throw failed(refused.description());
  }
  // One byte more than a key, so that a longer file is told from a key.
  std::array<std::uint8_t, MasterKey::size + 1> buffer{};
  std::size_t length = 0;
  while (length < buffer.size()) {
    const ssize_t n = ::read(fd.get(), buffer.data() + length, buffer.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw failed(systemError("read " + file_.string()));
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  auto key = MasterKey::fromBytes(ByteView(buffer.data(), length));
  OPENSSL_cleanse(buffer.data(), buffer.size());
  if (!key) throw failed(file_.string() + " does not hold a key");
  return key;
}

void FileMasterKeyKeeper::store(const MasterKey& key) {
  // Written whole beside it, then linked into place: a reader never sees half
  // a key, and a key that is already there is never replaced.
  const ByteView bytes = key.bytes();
  try {
    createFileAtomically(
        file_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0600);
  } catch (const std::system_error& error) {
    throw failed(error.what());
  }
}

namespace {

const SecretSchema* masterKeySchema() {
  static const SecretSchema schema = {
      "org.kavori.MasterKey",
      SECRET_SCHEMA_NONE,
      {
          {"database", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &schema;
}

// GLib would otherwise fall back to autolaunching a bus (dbus-launch), which
// can hang or leave a daemon behind where there is no desktop session.
bool hasSessionBus() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return true;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    struct stat info {};
    const std::string socket = std::string(runtime) + "/bus";
    return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
  }
  return false;
}

// Runs one synchronous libsecret call with a cancellable that a watchdog
// cancels after `timeout`, so an unresponsive service cannot hold the caller.
template <class Call>
auto withTimeout(std::chrono::milliseconds timeout, Call call) {
  GCancellable* cancellable = g_cancellable_new();
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, timeout, [&] { return done; })) g_cancellable_cancel(cancellable);
  });
  struct Finish {
    std::mutex& mutex;
    std::condition_variable& finished;
    bool& done;
    std::thread& watchdog;
    GCancellable* cancellable;
    ~Finish() {
      {
        std::lock_guard lock(mutex);
        done = true;
      }
      finished.notify_all();
      watchdog.join();
      g_object_unref(cancellable);
    }
  } const finish{mutex, finished, done, watchdog, cancellable};
  return call(cancellable);
}

std::string errorText(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

}  // namespace

std::optional<MasterKey> SecretServiceMasterKeyKeeper::load() {
  if (!hasSessionBus()) throw notAnswering("no session bus");
  GError* error = nullptr;
  gchar* password = withTimeout(timeout_, [&](GCancellable* cancellable) {
    return secret_password_lookup_nonpageable_sync(masterKeySchema(), cancellable, &error,
                                                   "database", database_.c_str(), nullptr);
  });
  if (error) throw notAnswering(errorText(error));
  if (!password) return std::nullopt;
  Bytes bytes;
  const bool decoded = base64Decode(password, bytes);
  secret_password_free(password);  // wipes it
  auto key = decoded ? MasterKey::fromBytes(bytes) : std::nullopt;
  OPENSSL_cleanse(bytes.data(), bytes.size());
  if (!key) throw failed("the Secret Service holds no key for " + database_);
  return key;
}

void SecretServiceMasterKeyKeeper::store(const MasterKey& key) {
  if (!hasSessionBus()) throw notAnswering("no session bus");
  std::string password = base64Encode(key.bytes());
  GError* error = nullptr;
  const gboolean stored = withTimeout(timeout_, [&](GCancellable* cancellable) {
    return secret_password_store_sync(masterKeySchema(), SECRET_COLLECTION_DEFAULT,
                                      "Kavori keychain master key", password.c_str(), cancellable,
                                      &error, "database", database_.c_str(), nullptr);
  });
  OPENSSL_cleanse(password.data(), password.size());
  if (!stored || error) throw notAnswering(errorText(error));
}

}  // namespace kavori
