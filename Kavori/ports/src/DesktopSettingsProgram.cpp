#include "Kavori/DesktopSettingsProgram.hpp"

#include <algorithm>
#include <cstdlib>

#include "Kavori/AppLog.hpp"
#include "platform/DetachedProgram.hpp"
#include "platform/ProgramPath.hpp"

namespace kavori {
namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = std::min(text.find(separator, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::optional<DesktopSettingsProgram::Command> DesktopSettingsProgram::choose(
    std::span<const Known> known, std::string_view currentDesktop, const FindProgram& find) {
  std::vector<const Known*> order;
  for (const std::string_view desktop : split(currentDesktop, ':')) {
    for (const Known& program : known) {
      if (program.desktop == desktop) order.push_back(&program);
    }
  }
  for (const Known& program : known) order.push_back(&program);
  for (const Known* program : order) {
    if (auto path = find(program->program)) return Command{std::move(*path), program->arguments};
  }
  return std::nullopt;
}

std::optional<DesktopSettingsProgram::Command> DesktopSettingsProgram::forSession(
    std::span<const Known> known) {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return choose(known, desktop ? desktop : "",
                [](std::string_view name) { return findProgram(name); });
}

void DesktopSettingsProgram::open(std::span<const Known> known, const char* category,
                                  std::string_view page) {
  const auto command = forSession(known);
  const Logger log = AppLog::logger(category);
  if (!command) {
    log.notice("no settings program of {} on this desktop", {pub(page)});
    return;
  }
  if (!startDetached(command->program, command->arguments)) {
    log.error("settings of {} not started: {}", {pub(page), pub(command->program.string())});
  }
}

}  // namespace kavori
