// A user-defaults suite file can be written by any program of the user (and
// by an older or newer Kavori). Whatever it holds, reads answer or read as
// empty, and a write keeps every value the file held: a file that parses
// keeps its values beside the new one, a damaged one is moved aside whole.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "fuzz/ScratchFolder.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/PropertyList.hpp"

using namespace kavori;

namespace {

std::string contentsOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool sameNumber(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

// The same value exactly, dates too (the file keeps a date's double as it
// is); a NaN read back is a NaN.
bool sameValue(const PlistValue& a, const PlistValue& b) {
  if (a.storage().index() != b.storage().index()) return false;
  if (const auto* date = a.asDate()) {
    return sameNumber(date->timeIntervalSinceReferenceDate,
                      b.asDate()->timeIntervalSinceReferenceDate);
  }
  if (const auto* real = a.asReal()) return sameNumber(*real, *b.asReal());
  if (const auto* array = a.asArray()) {
    const auto& other = *b.asArray();
    if (array->size() != other.size()) return false;
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (!sameValue((*array)[i], other[i])) return false;
    }
    return true;
  }
  if (const auto* dictionary = a.asDictionary()) {
    const auto& other = *b.asDictionary();
    if (dictionary->size() != other.size()) return false;
    for (auto i = dictionary->begin(), j = other.begin(); i != dictionary->end(); ++i, ++j) {
      if (i->first != j->first || !sameValue(i->second, j->second)) return false;
    }
    return true;
  }
  return a == b;
}

bool same(const std::optional<PlistValue>& a, const std::optional<PlistValue>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return sameValue(*a, *b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clearScratchFolder();
  const auto folder = fuzz::scratchFolder();
  FileUserDefaults defaults(folder, "group.org.kavori");
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(defaults.fileURL(), std::ios::binary);
    out << input;
  }

  const auto parsed = parsePropertyList(ByteView(data, size));
  const PlistDictionary* held = parsed ? parsed->asDictionary() : nullptr;
  // What the suite reads is what the file holds, key by key.
  if (held) {
    for (const auto& [key, value] : *held) {
      if (!same(defaults.object(key), value)) std::abort();
    }
  }
  (void)defaults.boolean("shareDiagnostics");
  (void)defaults.string("SetupState");
  (void)defaults.date("last-synced");
  (void)defaults.data("passkeys");
  (void)defaults.integer("count");

  // A date of the input's first bytes, whatever it is (before 2001 with a
  // fraction, the distant past, no number at all), reads back as written.
  double seconds = 800000000.25;
  if (size >= sizeof seconds) std::memcpy(&seconds, data, sizeof seconds);
  const PlistValue written(Date{seconds});
  bool stored = false;
  try {
    defaults.set("fuzz-written", written);
    stored = true;
  } catch (const UserDefaultsError&) {
  }
  if (!stored) {
    // Nothing stored: the file is as it was.
    if (contentsOf(defaults.fileURL()) != input) std::abort();
    return 0;
  }
  if (!same(defaults.object("fuzz-written"), written)) std::abort();
  // Every value the file held reads the same, or the file was kept aside
  // byte for byte (one that was no dictionary, or held a value that this
  // file cannot hold again exactly).
  bool whole = held != nullptr || input.empty();
  if (held) {
    for (const auto& [key, value] : *held) {
      if (key != "fuzz-written" && !same(defaults.object(key), value)) whole = false;
    }
  }
  if (!whole && contentsOf(folder / "group.org.kavori.plist.corrupt") != input) std::abort();
  try {
    defaults.remove("fuzz-written");
  } catch (const UserDefaultsError&) {
    std::abort();
  }
  if (defaults.object("fuzz-written")) std::abort();
  return 0;
}
