#include "platform/AutostartEntry.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/AtomicFile.hpp"
#include "platform/CheckedFile.hpp"
#include "platform/POSIXError.hpp"
#include "platform/Unicode.hpp"

namespace kavori {
namespace {

constexpr std::string_view mainGroup = "[Desktop Entry]";

// A value of type string: backslash, line breaks and tabs escaped, so no value
// can end its line or start another key.
std::string escapedValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One argument of "Exec", in double quotes, with the four characters that
// stay special inside them escaped; "%" doubled, as no field code is meant.
// The string escaping of the whole value comes on top (escapedValue), so a
// backslash of the path is written as four.
std::string quotedArgument(std::string_view argument) {
  std::string out = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

std::string_view trimmed(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// What of the main group decides whether the session starts the entry; of a
// key given twice, the last.
struct MainGroup {
  bool found = false;
  std::optional<std::string> hidden;
  std::optional<std::string> gnomeEnabled;
};

MainGroup readMainGroup(std::string_view entry) {
  MainGroup group;
  bool inMain = false;
  while (!entry.empty()) {
    const auto end = entry.find('\n');
    const std::string_view line = entry.substr(0, end);
    entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.front() == '[') {
      inMain = text == mainGroup;
      group.found = group.found || inMain;
      continue;
    }
    if (!inMain) continue;
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(text.substr(0, equals));
    const std::string value(trimmed(text.substr(equals + 1)));
    if (key == "Hidden") group.hidden = value;
    if (key == "X-GNOME-Autostart-enabled") group.gnomeEnabled = value;
  }
  return group;
}

// Whether this user may make or replace a file in `folder`, or make `folder`
// with its missing parents.
bool canWriteIn(const std::filesystem::path& folder) {
  std::filesystem::path existing = folder;
  for (;;) {
    struct stat info {};
    if (::stat(existing.c_str(), &info) == 0) {
      return S_ISDIR(info.st_mode) && ::access(existing.c_str(), W_OK | X_OK) == 0;
    }
    if (errno != ENOENT || !existing.has_relative_path()) return false;
    existing = existing.parent_path();
  }
}

POSIXError posixErrorOf(const std::system_error& error) {
  return error.code().category() == std::generic_category() ||
                 error.code().category() == std::system_category()
             ? POSIXError(error.code().value())
             : POSIXError(EIO);
}

}  // namespace

AutostartEntry::AutostartEntry(std::filesystem::path folder, std::string id, Launch launch)
    : folder_(std::move(folder)), launch_(std::move(launch)) {
  file_ = folder_ / (id + ".desktop");
}

AutostartEntry::Status AutostartEntry::status() const {
  // Whatever tool of the desktop wrote it, only a plain file is an entry: a
  // FIFO would hold every caller for ever, a link to /dev/zero fill the
  // memory. A file that is no entry starts nothing.
  std::optional<std::string> entry;
  try {
    entry = CheckedFile::read(file_, {maximumEntrySize, CheckedFile::Owner::anyone});
  } catch (const CheckedFileError&) {
  }
  if (entry) {
    const MainGroup group = readMainGroup(*entry);
    // Booleans as GLib reads them for the session: "true" or "1", "false" or
    // "0"; anything else is no value.
    const bool hidden = group.hidden == "true" || group.hidden == "1";
    const bool switchedOff = group.gnomeEnabled == "false" || group.gnomeEnabled == "0";
    if (group.found && !hidden && !switchedOff) {
      return Status::enabled;
    }
  }
  return canWriteIn(folder_) ? Status::disabled : Status::notAllowed;
}

std::string AutostartEntry::contents() const {
  std::string exec = quotedArgument(launch_.program.string());
  for (const std::string& argument : launch_.arguments) exec += " " + quotedArgument(argument);
  // Only keys of the format's first version are written, and "1.0" is the
  // version every session and validator knows (Debian 12's
  // desktop-file-validate refuses "1.5").
  std::ostringstream out;
  out << mainGroup << "\n"
      << "Type=Application\n"
      << "Version=1.0\n"
      << "Name=" << escapedValue(launch_.name) << "\n"
      << "Exec=" << escapedValue(exec) << "\n"
      << "Terminal=false\n";
  return out.str();
}

void AutostartEntry::enable() const {
  // A desktop entry is UTF-8 text, and the session starts exactly the
  // program named: only an absolute path names one for certain.
  if (!launch_.program.is_absolute()) throw POSIXError(EINVAL);
  bool text = isValidUTF8(launch_.program.string()) && isValidUTF8(launch_.name);
  for (const std::string& argument : launch_.arguments) text = text && isValidUTF8(argument);
  if (!text) throw POSIXError(EILSEQ);
  try {
    if (!std::filesystem::is_directory(folder_))
      createPrivateDirectory(folder_, folder_.parent_path());
    replaceFileAtomically(file_, contents(), 0600);
  } catch (const std::system_error& error) {  // filesystem errors too
    throw posixErrorOf(error);
  }
}

void AutostartEntry::disable() const {
  if (::unlink(file_.c_str()) != 0 && errno != ENOENT) throw POSIXError::fromErrno();
}

}  // namespace kavori
