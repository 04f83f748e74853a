// A cold answer of the built provider beside its floor, measured side by side
// in one run, alternating: the provider (its test build: the simulated device
// confirms at once) started on one credential-list request for a computer
// with a session, one row and its device key, from process start until its
// answer frame has been read whole; and a bare process that reads one
// keychain item and makes one P-256 signature, timed the same way.
//
// Then where a start goes: each shared library the provider loads, opened one
// by one in a probe process, each after what it needs, with the cost of each
// open (loading, relocating, its initialisers).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "ColdStart.hpp"
#include "KavoriCredentialProvider/ProviderFrames.hpp"
#include "ProviderComputer.hpp"

namespace kavori {
namespace {

using nlohmann::json;

const std::filesystem::path provider = KAVORI_PROVIDER_UNDER_TEST;
const std::filesystem::path floorProgram = KAVORI_COLD_SIGN_FLOOR;
const std::filesystem::path loadProbe = KAVORI_LIBRARY_LOAD_COST;

double milliseconds(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The computer as the app leaves it, and the floor's key in the same
// keychain.
struct ColdComputer {
  ColdComputer() : computer(provider) {
    computer.signIn();
    computer.passkey(1, "Acme");
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
    unsigned char* der = nullptr;
    const int length = i2d_PrivateKey(key.get(), &der);
    if (length <= 0) throw std::runtime_error("floor key");
    const Bytes bytes(der, der + length);
    OPENSSL_free(der);
    if (computer.keychain->add(bench::floorKeyItem(bytes)) != errSecSuccess)
      throw std::runtime_error("floor key item");
    const json list = {{"request", "passkeyCredentialList"},
                       {"requestParameters",
                        {{"relyingPartyIdentifier", testing::ProviderComputer::rpId},
                         {"clientDataHash", base64URLEncode(Bytes(32, 0xA5))},
                         {"allowedCredentials", json::array()}}}};
    request = ProviderFrames::encode(list.dump());
  }

  testing::ProviderComputer computer;
  std::string request;
};

bool completed(const testing::ProgramRun& run) {
  if (!testing::holdsAFrame(run.output)) return false;
  std::uint32_t length = 0;
  std::memcpy(&length, run.output.data(), 4);
  const json answer = json::parse(run.output.substr(4, length), nullptr, false);
  return answer.is_object() && answer.value("end", "") == "completed";
}

void ColdAnswerBesideItsFloor(benchmark::State& state) {
  ColdComputer cold;
  std::vector<double> answers, floors;
  for (auto _ : state) {
    const testing::ProgramRun bare = testing::runProgram(floorProgram, "");
    const testing::ProgramRun run = testing::runProgram(provider, cold.request);
    if (bare.status != 0 || bare.answered.count() == 0) {
      state.SkipWithError("the floor did not sign");
      break;
    }
    if (!completed(run)) {
      state.SkipWithError(("no completed answer: " + run.output).c_str());
      break;
    }
    answers.push_back(milliseconds(run.answered));
    floors.push_back(milliseconds(bare.answered));
    state.SetIterationTime(std::chrono::duration<double>(run.answered).count());
  }
  const double answer = median(answers);
  const double floor = median(floors);
  state.counters["answer_ms"] = answer;
  state.counters["floor_ms"] = floor;
  state.counters["ratio"] = floor > 0 ? answer / floor : 0;
}
BENCHMARK(ColdAnswerBesideItsFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

std::string output(const std::string& command) {
  std::string text;
  const std::unique_ptr<FILE, decltype(&::pclose)> pipe(::popen(command.c_str(), "r"), &::pclose);
  if (!pipe) return text;
  std::array<char, 4096> buffer;
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
    text.append(buffer.data(), n);
  return text;
}

// The shared libraries `program` loads, in the loader's order (breadth
// first), without the loader itself and the kernel's vDSO.
std::vector<std::string> librariesOf(const std::filesystem::path& program) {
  std::vector<std::string> libraries;
  std::istringstream lines(output("ldd '" + program.string() + "'"));
  std::string line;
  while (std::getline(lines, line)) {
    const auto arrow = line.find("=> /");
    if (arrow == std::string::npos) continue;
    const auto end = line.find(" (", arrow);
    libraries.push_back(line.substr(arrow + 3, end - arrow - 3));
  }
  return libraries;
}

// One start of `program` with `arguments` until it exits, no shell between;
// what it printed goes to `printed`.
std::chrono::nanoseconds startToExit(const std::filesystem::path& program,
                                     const std::vector<std::string>& arguments,
                                     std::string* printed) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (failed != 0) {
    ::close(out[0]);
    throw std::runtime_error("spawn");
  }
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
    printed->append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::steady_clock::now() - started;
}

// Each library's own open cost (median of the runs), printed as a table
// with whether the floor loads it too; the counters hold the totals.
void LibraryStartUpCosts(benchmark::State& state) {
  // A library's closure is larger than that of anything it needs, so fewer
  // dependencies first is an order in which each open finds its own
  // dependencies open already and counts only itself.
  std::vector<std::string> libraries = librariesOf(provider);
  std::map<std::string, std::size_t> closure;
  for (const std::string& library : libraries) closure[library] = librariesOf(library).size();
  std::stable_sort(
      libraries.begin(), libraries.end(),
      [&closure](const std::string& a, const std::string& b) { return closure[a] < closure[b]; });
  const std::vector<std::string> floorLibraries = librariesOf(floorProgram);
  std::map<std::string, std::vector<double>> costs;
  std::vector<double> totals;
  for (auto _ : state) {
    std::string printed;
    const auto took = startToExit(loadProbe, libraries, &printed);
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    std::istringstream lines(printed);
    std::string name;
    double micros = 0;
    double total = 0;
    while (lines >> name >> micros) {
      costs[name].push_back(micros);
      total += micros;
    }
    totals.push_back(total);
  }
  std::vector<std::pair<double, std::string>> table;
  for (const auto& [name, values] : costs) table.emplace_back(median(values), name);
  std::sort(table.rbegin(), table.rend());
  std::printf("\n%-56s %10s  %s\n", "library (each after what it needs)", "open, us", "floor too");
  for (const auto& [micros, name] : table) {
    const bool shared =
        std::find(floorLibraries.begin(), floorLibraries.end(), name) != floorLibraries.end();
    std::printf("%-56s %10.1f  %s\n", name.c_str(), micros, shared ? "yes" : "");
  }
  std::printf("\n");
  state.counters["libraries"] = static_cast<double>(libraries.size());
  state.counters["floor_libraries"] = static_cast<double>(floorLibraries.size());
  state.counters["all_opens_ms"] = median(totals) / 1000;
}
BENCHMARK(LibraryStartUpCosts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The probe with nothing to open: what a start and exit of a C++ process
// costs here, beside which the opens above count.
void EmptyProcessStart(benchmark::State& state) {
  for (auto _ : state) {
    std::string printed;
    state.SetIterationTime(
        std::chrono::duration<double>(startToExit(loadProbe, {}, &printed)).count());
  }
}
BENCHMARK(EmptyProcessStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
}  // namespace kavori
