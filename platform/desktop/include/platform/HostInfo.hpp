#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavori {

struct OperatingSystemVersion {
  std::int64_t majorVersion = 0;
  std::int64_t minorVersion = 0;
  std::int64_t patchVersion = 0;
  bool operator==(const OperatingSystemVersion&) const = default;
};

// Facts about the computer and the user's settings, read afresh at every call.
class HostInfo {
 public:
  virtual ~HostInfo() = default;

  // The running operating system's version.
  virtual OperatingSystemVersion operatingSystemVersion() const = 0;
  // The current locale's identifier, such as "en_US".
  virtual std::string localeIdentifier() const = 0;
  // The current time zone's identifier, such as "Europe/Berlin".
  virtual std::string timeZoneIdentifier() const = 0;
  // The user's languages in preference order, as BCP 47 tags ("en-GB");
  // possibly none.
  virtual std::vector<std::string> preferredLanguages() const = 0;
  // The machine field of the kernel's system identification ("x86_64");
  // nothing when the kernel gives none.
  virtual std::optional<std::string> machine() const = 0;
};

// The facts as the system gives them:
//
// - version: "VERSION_ID" of /etc/os-release (else /usr/lib/os-release), its
//   dot-separated numbers ("22.04" is 22, 4, 0); without one (a rolling
//   release), the kernel's release numbers.
// - locale: LC_ALL, else LANG, without codeset and modifier ("de_DE.UTF-8@euro"
//   is "de_DE"); "en_US_POSIX" for the C and POSIX locales, nothing set or a
//   value that is no locale name.
// - time zone: TZ when it names a zone of the zone database (":Europe/Paris",
//   a path into it); an empty TZ is "UTC"; otherwise the zone that
//   /etc/localtime links to, else the name in /etc/timezone, else "UTC".
// - languages: as gettext picks them: the entries of LANGUAGE
//   ("en_GB:de"), unless the messages locale (LC_ALL, else LC_MESSAGES, else
//   LANG) is C or POSIX or unset, which leaves LANGUAGE unread; else the
//   messages locale itself. Each becomes a BCP 47 tag ("sr_RS@latin" is
//   "sr-Latn-RS"; codesets and other modifiers are dropped); entries that
//   are no locale name are left out, repeated ones kept once.
class SystemHostInfo final : public HostInfo {
 public:
  using Environment = std::function<std::optional<std::string>(const char* name)>;

  // The process's environment and the files under "/".
  SystemHostInfo();
  // For tests: files under `root`, variables from `environment`.
  SystemHostInfo(std::filesystem::path root, Environment environment);

  OperatingSystemVersion operatingSystemVersion() const override;
  std::string localeIdentifier() const override;
  std::string timeZoneIdentifier() const override;
  std::vector<std::string> preferredLanguages() const override;
  std::optional<std::string> machine() const override;

 private:
  std::filesystem::path root_;
  Environment environment_;
};

// Facts given by a test.
struct FixedHostInfo final : HostInfo {
  OperatingSystemVersion version{15, 4, 0};
  std::string locale = "en_US";
  std::string timeZone = "Europe/Berlin";
  std::vector<std::string> languages = {"en-US"};
  std::optional<std::string> machineName = "arm64";

  OperatingSystemVersion operatingSystemVersion() const override { return version; }
  std::string localeIdentifier() const override { return locale; }
  std::string timeZoneIdentifier() const override { return timeZone; }
  std::vector<std::string> preferredLanguages() const override { return languages; }
  std::optional<std::string> machine() const override { return machineName; }
};

}  // namespace kavori
