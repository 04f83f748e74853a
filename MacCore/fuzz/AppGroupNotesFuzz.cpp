// The notes the extension leaves the app in the app group's defaults (the
// start note and the rejected session), read from whatever a suite holds
// under their keys: a property list whose top dictionary is the suite.
// Reading never fails and takes only a date note.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "MacCore/ProviderStartNote.hpp"
#include "MacCore/RejectedSessionNote.hpp"
#include "fuzz/Check.hpp"
#include "fuzz/SuiteDefaults.hpp"
#include "platform/PropertyList.hpp"
#include "platform/UserDefaults.hpp"

namespace {

using namespace kavori;

using kavori::fuzz::check;

// The same value, a NaN included.
bool same(const std::optional<PlistValue>& a, const std::optional<PlistValue>& b) {
  if (!a || !b) return !a && !b;
  return xmlPropertyList(*a) == xmlPropertyList(*b);
}

constexpr Date now{800000000.0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::shared_ptr<InMemoryUserDefaults> defaults = fuzz::suiteDefaults(ByteView(data, size));
  if (!defaults) return 0;

  const std::string startKey(ProviderStartNote::key);
  const std::optional<PlistValue> before = defaults->object(startKey);
  const ProviderStartNote startNote(defaults);
  const bool counted = startNote.take(now);
  const bool wasDate = before && before->asDate();
  // A date is taken whatever its age; anything else stays and counts as no note.
  check(wasDate ? !defaults->object(startKey) : same(defaults->object(startKey), before));
  if (counted) {
    const TimeInterval age = now.timeIntervalSince(*before->asDate());
    check(wasDate && age >= 0 && age <= ProviderStartNote::standsFor);
  }
  check(!startNote.take(now));

  const RejectedSessionNote rejected(defaults);
  const std::optional<PlistValue> noted = defaults->object(std::string(RejectedSessionNote::key));
  const std::optional<std::string> session = rejected.session();
  check(session.has_value() == (noted && noted->asString()));
  if (session) {
    rejected.leave(*session);
    check(rejected.session() == session);
    rejected.clear();
    check(!rejected.session());
  }
  return 0;
}
