#include "platform/FileUserDefaults.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "platform/AtomicFile.hpp"
#include "platform/CheckedFile.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/Paths.hpp"

namespace kavori {
namespace {

constexpr std::size_t maxSuiteNameLength = 200;
constexpr int maxBackups = 1000;

std::string errnoText(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

bool isValidUTF8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    std::size_t length;
    std::uint32_t point;
    if (c < 0x80) {
      ++p;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      point = c & 0x07;
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      point = (point << 6) | (p[i] & 0x3F);
    }
    constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    p += length;
  }
  return true;
}

bool isRepresentableText(const std::string& text) {
  return text.find('\0') == std::string::npos && isValidUTF8(text);
}

// What the file format keeps exactly: texts are Unicode without NUL, and dates
// are whole seconds that fit 32 bits plus microseconds.
bool isRepresentable(const PlistValue& value) {
  if (const auto* text = value.asString()) return isRepresentableText(*text);
  if (const auto* date = value.asDate()) {
    const double seconds = std::floor(date->timeIntervalSinceReferenceDate);
    return std::isfinite(seconds) && seconds >= std::numeric_limits<std::int32_t>::min() &&
           seconds < std::numeric_limits<std::int32_t>::max();
  }
  if (const auto* real = value.asReal()) return std::isfinite(*real);
  if (const auto* array = value.asArray()) {
    for (const auto& item : *array) {
      if (!isRepresentable(item)) return false;
    }
  }
  if (const auto* dictionary = value.asDictionary()) {
    for (const auto& [key, item] : *dictionary) {
      if (!isRepresentableText(key) || !isRepresentable(item)) return false;
    }
  }
  return true;
}

}  // namespace

std::string_view UserDefaultsError::caseName(UserDefaultsErrorCase c) {
  switch (c) {
    case UserDefaultsErrorCase::invalidSuiteName:
      return "invalidSuiteName";
    case UserDefaultsErrorCase::unrepresentableValue:
      return "unrepresentableValue";
    case UserDefaultsErrorCase::unreadableSuite:
      return "unreadableSuite";
    case UserDefaultsErrorCase::writeFailed:
      return "writeFailed";
  }
  return "unknown";
}

std::string UserDefaultsError::description() const {
  std::string text = Error::description();
  if (!detail_.empty()) text += ": " + detail_;
  return text;
}

struct FileUserDefaults::Contents {
  enum class State { absent, valid, damaged, unreadable };
  State state = State::absent;
  PlistDictionary values;
  std::string problem;
};

bool FileUserDefaults::isValidSuiteName(std::string_view name) {
  if (name.empty() || name.size() > maxSuiteNameLength || name.front() == '.') return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

FileUserDefaults::FileUserDefaults(std::filesystem::path directory, std::string suiteName)
    : directory_(std::move(directory)),
      suiteName_(std::move(suiteName)),
      log_(UnifiedLog::logger(platformLogSubsystem, "user-defaults")) {
  if (!isValidSuiteName(suiteName_)) {
    throw UserDefaultsError(UserDefaultsErrorCase::invalidSuiteName,
                            "not a plain file name: \"" + suiteName_ + "\"");
  }
  file_ = directory_ / (suiteName_ + ".plist");
  lockFile_ = directory_ / (suiteName_ + ".plist.lock");
}

FileUserDefaults::Contents FileUserDefaults::load() const {
  using State = Contents::State;
  std::string bytes;
  try {
    bytes = CheckedFile::read(file_, {maximumFileSize, CheckedFile::Owner::person});
  } catch (const CheckedFileError& refused) {
    if (refused.kind() == CheckedFileErrorCase::notFound) return {};
    // Said once: the suite is read at every access.
    if (!refusalLogged_.exchange(true)) {
      log_.error("suite {} cannot be read: its file {}; it reads as empty and is not written",
                 {pub(suiteName_), pub(refused.reason())});
    }
    return {State::unreadable, {}, refused.description()};
  }
  // An empty file holds nothing that a write could lose.
  if (bytes.empty()) return {};
  auto value = parsePropertyList(bytesOf(bytes));
  if (!value || !value->asDictionary())
    return {State::damaged, {}, "not a property-list dictionary"};
  return {State::valid, std::move(*value->asDictionary()), {}};
}

std::optional<PlistValue> FileUserDefaults::object(const std::string& key) const {
  auto contents = load();
  if (auto it = contents.values.find(key); it != contents.values.end())
    return std::move(it->second);
  return std::nullopt;
}

void FileUserDefaults::set(const std::string& key, PlistValue value) {
  if (!isRepresentableText(key) || !isRepresentable(value)) {
    throw UserDefaultsError(UserDefaultsErrorCase::unrepresentableValue,
                            "the value of \"" + key + "\" cannot be stored exactly");
  }
  update([&](PlistDictionary& values) {
    auto it = values.find(key);
    if (it != values.end() && it->second == value) return false;
    values.insert_or_assign(key, std::move(value));
    return true;
  });
}

void FileUserDefaults::remove(const std::string& key) {
  update([&](PlistDictionary& values) { return values.erase(key) > 0; });
}

template <class Change>
void FileUserDefaults::update(Change change) {
  using State = Contents::State;
  std::error_code ec;
  if (!std::filesystem::is_directory(directory_, ec)) {
    try {
      createPrivateDirectory(directory_, directory_.parent_path());
    } catch (const std::exception& e) {
      throw UserDefaultsError(UserDefaultsErrorCase::writeFailed, e.what());
    }
  }
  FileDescriptor lock(
      ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!lock)
    throw UserDefaultsError(UserDefaultsErrorCase::writeFailed, errnoText("open lock", errno));
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      throw UserDefaultsError(UserDefaultsErrorCase::writeFailed, errnoText("flock", errno));
    }
  }

  auto contents = load();
  if (contents.state == State::unreadable) {
    log_.error("refusing to write suite {}: its file cannot be read: {}",
               {pub(suiteName_), priv(contents.problem)});
    throw UserDefaultsError(UserDefaultsErrorCase::unreadableSuite, contents.problem);
  }
  // Another program may have stored values this file cannot hold again
  // exactly (a key or a text that is not UTF-8, say); written back, they would
  // make the whole new file unreadable. They stay in the copy kept aside.
  bool damaged = contents.state == State::damaged;
  if (contents.state == State::valid) {
    damaged = std::erase_if(contents.values, [](const auto& entry) {
                return !isRepresentableText(entry.first) || !isRepresentable(entry.second);
              }) > 0;
  }
  if (!change(contents.values)) return;
  replaceFile(contents.values, damaged);
}

void FileUserDefaults::replaceFile(const PlistDictionary& values, bool damaged) {
  const Bytes bytes = binaryPropertyList(PlistValue(values));
  const auto fail = [](const std::string& what, int error) {
    throw UserDefaultsError(UserDefaultsErrorCase::writeFailed, errnoText(what, error));
  };

  if (damaged) {
    // Keep the damaged bytes under a name of their own before they are
    // replaced; link() never replaces an earlier copy.
    bool kept = false;
    for (int n = 1; n <= maxBackups && !kept; ++n) {
      auto backup = file_;
      backup += n == 1 ? std::string(".corrupt") : ".corrupt-" + std::to_string(n);
      if (::link(file_.c_str(), backup.c_str()) == 0) {
        kept = true;
        log_.error("suite {} did not parse; its file was kept as {}",
                   {pub(suiteName_), pub(backup.filename().string())});
      } else if (errno != EEXIST) {
        fail("keeping the damaged file", errno);
      }
    }
    if (!kept) fail("keeping the damaged file", EEXIST);
  }
  try {
    replaceFileAtomically(
        file_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const std::system_error& error) {
    throw UserDefaultsError(UserDefaultsErrorCase::writeFailed, error.what());
  }
}

}  // namespace kavori
