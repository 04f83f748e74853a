// The shipped program, as built: what it does when it cannot start, and how
// it finds, loads and refuses its step view module.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KavoriCredentialProvider/ProviderFrames.hpp"
#include "KavoriCredentialProvider/StepViewModuleError.hpp"
#include "KavoriCredentialProvider/StepViewModuleLibrary.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path shipped = KAVORI_PROVIDER;

// Whether `output` begins with one whole length-prefixed frame.
bool holdsAFrame(const std::string& output) {
  if (output.size() < 4) return false;
  std::uint32_t length = 0;
  std::memcpy(&length, output.data(), 4);
  return output.size() - 4 >= length;
}

struct Outcome {
  std::string output;
  std::string errors;
  int status = -1;
};

// Starts `program` with `input` as its whole input and reads all it writes,
// standard output and standard error apart. Real time only bounds a broken
// run.
Outcome runOnce(const fs::path& program, const std::string& input) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  for (std::size_t done = 0; done < input.size();) {
    const ssize_t wrote = ::write(in[1], input.data() + done, input.size() - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  // Kept open until the answer has come, as a caller does: the program takes
  // the input's end while its request is open for the caller going away.
  int callerEnd = in[1];
  Outcome outcome;
  pollfd watch[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&outcome.output, &outcome.errors};
  int open = 2;
  char buffer[4096];
  while (open > 0 && ::poll(watch, 2, 30000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (watch[i].fd < 0 || !(watch[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::read(watch[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(got));
        if (i == 0 && holdsAFrame(outcome.output) && callerEnd >= 0)
          ::close(std::exchange(callerEnd, -1));
      } else {
        ::close(watch[i].fd);
        watch[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& p : watch)
    if (p.fd >= 0) ::close(p.fd);
  if (callerEnd >= 0) ::close(callerEnd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

json answerOf(const Outcome& outcome) {
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  if (outcome.output.size() < 4) {
    ADD_FAILURE() << "no answer; " << outcome.errors;
    return json();
  }
  std::uint32_t length = 0;
  std::memcpy(&length, outcome.output.data(), 4);
  EXPECT_EQ(outcome.output.size(), 4 + length) << "exactly one frame";
  return json::parse(outcome.output.substr(4, length));
}

void expectFailed(const json& answer) {
  EXPECT_EQ(answer.value("end", ""), "cancelled") << answer;
  EXPECT_EQ(answer.value("reason", ""), "failed") << answer;
  EXPECT_EQ(answer["error"].value("code", -1), 0) << answer;
}

std::string listRequest() {
  const json request = {{"request", "passkeyCredentialList"},
                        {"requestParameters",
                         {{"relyingPartyIdentifier", "login.example.com"},
                          {"clientDataHash", std::string(43, 'A')},
                          {"allowedCredentials", json::array()}}}};
  return ProviderFrames::encode(request.dump());
}

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An empty home: signed out, nothing stored, no session bus.
struct EmptyHome {
  EmptyHome() {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("HOME", temp.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (temp.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
  }
  fs::path dataHome() const { return temp.path() / "data"; }

  testing::TempDir temp;
};

// The shipped program's extension bundle laid out again in an app bundle
// of `folder` that holds nothing else: its information property list, as
// `edit` leaves it (none when it gives ""), the program, and `module` as its
// step view module when there is one. Files are linked, not copied, where
// the file system allows.
fs::path copyOfTheBundle(const fs::path& folder, const fs::path& module,
                         const std::function<std::string(std::string)>& edit) {
  const fs::path contents = shipped.parent_path().parent_path();
  const fs::path bundle = folder / "Kavori.app/Contents/PlugIns/KavoriCredentialProvider.appex";
  const fs::path programs = bundle / "Contents" / "MacOS";
  fs::create_directories(programs);
  const std::string info = edit(readText(contents / "Info.plist"));
  if (!info.empty()) std::ofstream(bundle / "Contents" / "Info.plist") << info;
  auto place = [](const fs::path& file, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(file, to, ec);
    if (ec) fs::copy_file(file, to);
  };
  place(shipped, programs / shipped.filename());
  if (!module.empty()) place(module, programs / "KavoriProviderStepView.so");
  return programs / shipped.filename();
}

const fs::path theModule = KAVORI_STEP_VIEW_MODULE;

std::string same(std::string info) {
  return info;
}

std::string replaced(std::string info, const std::string& from, const std::string& to) {
  const std::size_t at = info.find(from);
  if (at == std::string::npos) throw std::runtime_error("no " + from + " in Info.plist");
  return info.replace(at, from.size(), to);
}

TEST(ShippedProgram, StopsWithStatus70WhenItsConfigurationOrAppGroupCannotWork) {
  struct Case {
    const char* name;
    std::function<std::string(std::string)> info;
    std::function<void(const EmptyHome&)> home;
    const char* message;
    // What must hold after the run.
    std::function<void(const EmptyHome&)> after = [](const EmptyHome&) {};
  };
  const auto group = std::string("<string>") + "group.org.kavori.app" + "</string>";
  // Where a linked container would lead: it must keep its mode, and nothing
  // may be made in it.
  const auto other = [](const EmptyHome& home) { return home.temp.path() / "other"; };
  const std::vector<Case> cases = {
      {"no information property list", [](std::string) { return std::string(); },
       [](const EmptyHome&) {}, "Missing Info.plist"},
      {"the app group unresolved",
       [&](std::string info) { return replaced(info, group, "<string>$(APP_GROUP)</string>"); },
       [](const EmptyHome&) {}, "AppGroup missing or unresolved in Info.plist"},
      {"the app group's defaults cannot be opened",
       [&](std::string info) { return replaced(info, group, "<string>group/../x</string>"); },
       [](const EmptyHome&) {}, "The app group's user defaults \"group/../x\" cannot be opened"},
      {"the container cannot be made", same,
       [](const EmptyHome& home) {
         fs::create_directories(home.dataHome() / "kavori");
         std::ofstream(home.dataHome() / "kavori" / "groups") << "not a folder";
       },
       "The app group's container"},
      {"the container is a link to another folder", same,
       [&](const EmptyHome& home) {
         fs::create_directories(other(home));
         fs::permissions(other(home),
                         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
         fs::create_directories(home.dataHome() / "kavori" / "groups");
         fs::create_directory_symlink(
             other(home), home.dataHome() / "kavori" / "groups" / "group.org.kavori.app");
       },
       "is a symbolic link, not a folder",
       [&](const EmptyHome& home) {
         EXPECT_EQ(fs::status(other(home)).permissions(),
                   fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
         EXPECT_TRUE(fs::is_empty(other(home))) << "no lock or note was made in it";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyHome home;
    c.home(home);
    const fs::path program = copyOfTheBundle(home.temp.path(), theModule, c.info);
    const Outcome outcome = runOnce(program, listRequest());
    EXPECT_EQ(outcome.status, 70) << outcome.errors;
    EXPECT_EQ(outcome.output, "") << "no answer";
    EXPECT_NE(outcome.errors.find("KavoriCredentialProvider: "), std::string::npos)
        << outcome.errors;
    EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << outcome.errors;
    c.after(home);
  }
}

// Signed out, the signed-out screen must be shown: the step view is needed.
TEST(ShippedProgram, EndsAsFailedWhenTheStepViewCannotBeShown) {
  {
    SCOPED_TRACE("no module beside the program");
    EmptyHome home;
    const fs::path program = copyOfTheBundle(home.temp.path(), fs::path(), same);
    const Outcome outcome = runOnce(program, listRequest());
    expectFailed(answerOf(outcome));
    EXPECT_NE(outcome.errors.find("The step view module cannot be loaded"), std::string::npos)
        << outcome.errors;
    EXPECT_NE(outcome.errors.find("KavoriProviderStepView.so"), std::string::npos)
        << outcome.errors;
  }
  {
    SCOPED_TRACE("the module beside the program, no display to show it on");
    EmptyHome home;
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) ::unsetenv(name);
    const Outcome outcome = runOnce(shipped, listRequest());
    expectFailed(answerOf(outcome));
    EXPECT_NE(outcome.errors.find("there is no display to show the step view on"),
              std::string::npos)
        << outcome.errors;
  }
}

// The view's presses reach the request through the program: signed out,
// "Set up" is pressed; the app cannot be opened (this bundle holds no app),
// so the next screen says so, and its OK ends the request as failed.
TEST(ShippedProgram, HandsTheViewEachScreenAndActsOnItsPresses) {
  EmptyHome home;
  const fs::path log = home.temp.path() / "screens.txt";
  ::setenv("KAVORI_SCRIPTED_VIEW_LOG", log.c_str(), 1);
  const fs::path program =
      copyOfTheBundle(home.temp.path(), KAVORI_SCRIPTED_STEP_VIEW_MODULE, same);
  const Outcome outcome = runOnce(program, listRequest());
  ::unsetenv("KAVORI_SCRIPTED_VIEW_LOG");
  expectFailed(answerOf(outcome));
  std::vector<std::string> screens;
  std::istringstream lines(readText(log));
  for (std::string line; std::getline(lines, line);) screens.push_back(line);
  ASSERT_GE(screens.size(), 2u) << readText(log);
  // The first state with something to show loads the module; the one the
  // request ends on is the app's failure to open.
  EXPECT_EQ(screens.front(), "noSession");
  EXPECT_EQ(screens.back(), "setupUnavailable");
}

TEST(StepViewModuleLibrary, RefusesAModuleItCannotUse) {
  using Case = StepViewModuleErrorCase;
  testing::TempDir temp;
  std::ofstream(temp.path() / "text.so") << "not a library";
  const struct {
    const char* name;
    fs::path file;
    Case error;
    const char* message;
  } cases[] = {
      {"missing", temp.path() / "KavoriProviderStepView.so", Case::cannotLoad,
       "KavoriProviderStepView.so"},
      {"no library", temp.path() / "text.so", Case::cannotLoad, "text.so"},
      {"a bare name, which would be searched for", "libc.so.6", Case::cannotLoad,
       "is not a path to a file"},
      {"no entry", KAVORI_STEP_VIEW_MODULE_WITHOUT_ENTRY, Case::noEntry, "kavori_step_view_module"},
      {"another version", KAVORI_STEP_VIEW_MODULE_OF_ANOTHER_VERSION, Case::otherVersion,
       "is of interface version 2, not 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      StepViewModuleLibrary::open(c.file);
      ADD_FAILURE() << "opened";
    } catch (const StepViewModuleError& e) {
      EXPECT_EQ(e.kind(), c.error);
      EXPECT_NE(e.description().find(c.message), std::string::npos) << e.description();
    }
  }
  const StepViewModuleLibrary module = StepViewModuleLibrary::open(KAVORI_STEP_VIEW_MODULE);
  EXPECT_EQ(module.module().version, KAVORI_STEP_VIEW_VERSION);
}

}  // namespace
}  // namespace kavori
