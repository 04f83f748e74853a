#include "platform/HostInfo.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "platform/VariableAssignments.hpp"

namespace kavori {
namespace {

std::optional<std::string> readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// "22.04" -> 22, 4, 0; "6.1.0-18-amd64" -> 6, 1, 0. Nothing unless it starts
// with a number.
std::optional<OperatingSystemVersion> versionNumbers(const std::string& text) {
  std::int64_t parts[3] = {0, 0, 0};
  std::size_t position = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t digits = 0;
    std::int64_t value = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9' && digits < 9) {
      value = value * 10 + (text[position] - '0');
      ++position;
      ++digits;
    }
    if (digits == 0) {
      if (i == 0) return std::nullopt;
      break;
    }
    parts[i] = value;
    if (position >= text.size() || text[position] != '.') break;
    ++position;
  }
  return OperatingSystemVersion{parts[0], parts[1], parts[2]};
}

bool isZoneName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-' || c == '+';
    if (!allowed) return false;
  }
  return true;
}

// The zone's name in a path into the zone database
// ("/usr/share/zoneinfo/posix/Europe/Berlin" -> "Europe/Berlin").
std::optional<std::string> zoneInPath(const std::string& path) {
  const std::string marker = "zoneinfo/";
  const auto at = path.rfind(marker);
  if (at == std::string::npos) return std::nullopt;
  auto name = path.substr(at + marker.size());
  for (const std::string variant : {"posix/", "right/"}) {
    if (name.rfind(variant, 0) == 0) name.erase(0, variant.size());
  }
  if (!isZoneName(name)) return std::nullopt;
  return name;
}

bool allLetters(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}
bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
std::string cased(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The BCP 47 tag of a POSIX locale name, language[_territory][.codeset]
// [@modifier]: "pt_BR.UTF-8" is "pt-BR". Nothing for C and POSIX and for
// what is no locale name, so that no stray text reaches a header.
std::optional<std::string> languageTag(std::string_view name) {
  std::string_view modifier;
  if (const auto at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  name = name.substr(0, name.find('.'));
  std::string_view language = name;
  std::string_view territory;
  if (const auto underscore = name.find('_'); underscore != std::string_view::npos) {
    language = name.substr(0, underscore);
    territory = name.substr(underscore + 1);
  }
  if (language.size() < 2 || language.size() > 3 || !allLetters(language)) return std::nullopt;
  const bool region = (territory.size() == 2 && allLetters(territory)) ||
                      (territory.size() == 3 && allDigits(territory));
  if (!territory.empty() && !region) return std::nullopt;

  std::string tag = cased(language, false);
  std::string variant;
  if (modifier == "latin") tag += "-Latn";
  if (modifier == "cyrillic") tag += "-Cyrl";
  if (modifier == "devanagari") tag += "-Deva";
  if (modifier == "valencia") variant = "-valencia";
  if (!territory.empty()) tag += "-" + cased(territory, true);
  return tag + variant;
}

}  // namespace

SystemHostInfo::SystemHostInfo()
    : SystemHostInfo("/", [](const char* name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name)) return std::string(value);
        return std::nullopt;
      }) {}

SystemHostInfo::SystemHostInfo(std::filesystem::path root, Environment environment)
    : root_(std::move(root)), environment_(std::move(environment)) {}

OperatingSystemVersion SystemHostInfo::operatingSystemVersion() const {
  if (const auto release = VariableAssignments::osRelease(root_)) {
    if (const auto id = release->value("VERSION_ID")) {
      if (const auto version = versionNumbers(*id)) return *version;
    }
  }
  utsname system{};
  if (::uname(&system) == 0) {
    if (const auto version = versionNumbers(system.release)) return *version;
  }
  return {};
}

std::string SystemHostInfo::localeIdentifier() const {
  std::optional<std::string> value = environment_("LC_ALL");
  if (!value || value->empty()) value = environment_("LANG");
  std::string name = value.value_or("");
  name = name.substr(0, name.find_first_of(".@"));
  const std::string posix = "en_US_POSIX";
  if (name.empty() || name == "C" || name == "POSIX" || name.size() > 32) return posix;
  for (const char c : name) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!allowed) return posix;
  }
  return name;
}

std::string SystemHostInfo::timeZoneIdentifier() const {
  const auto zoneinfo = root_ / "usr/share/zoneinfo";
  if (const auto tz = environment_("TZ")) {
    if (tz->empty()) return "UTC";
    std::string name = tz->front() == ':' ? tz->substr(1) : *tz;
    if (!name.empty() && name.front() == '/') name = zoneInPath(name).value_or("");
    std::error_code ec;
    if (isZoneName(name) && std::filesystem::is_regular_file(zoneinfo / name, ec)) return name;
    // A rule such as "CET-1CEST" names no zone: the system's setting stands.
  }
  std::error_code ec;
  const auto link = std::filesystem::read_symlink(root_ / "etc/localtime", ec);
  if (!ec) {
    if (const auto name = zoneInPath(link.string())) return *name;
  }
  if (const auto text = readText(root_ / "etc/timezone")) {
    const auto name = trimmed(*text);
    if (isZoneName(name)) return name;
  }
  return "UTC";
}

std::vector<std::string> SystemHostInfo::preferredLanguages() const {
  std::optional<std::string> messages;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    messages = environment_(variable);
    if (messages && !messages->empty()) break;
    messages.reset();
  }
  const std::optional<std::string> messagesTag =
      messages ? languageTag(*messages) : std::optional<std::string>();
  std::vector<std::string> tags;
  const auto add = [&tags](const std::optional<std::string>& tag) {
    if (tag && std::find(tags.begin(), tags.end(), *tag) == tags.end()) tags.push_back(*tag);
  };
  // gettext reads LANGUAGE only when messages are not in the C locale.
  if (messagesTag) {
    const std::string list = environment_("LANGUAGE").value_or("");
    std::size_t start = 0;
    while (start <= list.size()) {
      const auto end = std::min(list.find(':', start), list.size());
      add(languageTag(std::string_view(list).substr(start, end - start)));
      start = end + 1;
    }
  }
  if (tags.empty()) add(messagesTag);
  return tags;
}

std::optional<std::string> SystemHostInfo::machine() const {
  utsname system{};
  if (::uname(&system) != 0 || system.machine[0] == '\0') return std::nullopt;
  return std::string(system.machine);
}

}  // namespace kavori
