// The detailed-diagnostics period as the app group's defaults hold it, read
// from whatever a suite holds under its key (a property list whose top
// dictionary is the suite): a period or none, never a failure; a period read
// is saved and read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "MacCore/AppGroupDetailedDiagnosticsStore.hpp"
#include "fuzz/Check.hpp"
#include "fuzz/SuiteDefaults.hpp"
#include "platform/PropertyList.hpp"
#include "platform/UserDefaults.hpp"

namespace {

using namespace kavori;

using kavori::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::shared_ptr<InMemoryUserDefaults> defaults = fuzz::suiteDefaults(ByteView(data, size));
  if (!defaults) return 0;

  AppGroupDetailedDiagnosticsStore store(defaults);
  const std::optional<DetailedDiagnosticsPeriod> period = store.read();
  if (!period) return 0;
  auto fresh = std::make_shared<InMemoryUserDefaults>();
  AppGroupDetailedDiagnosticsStore copy(fresh);
  copy.save(*period);
  check(copy.read() == period);
  copy.clear();
  check(!copy.read());
  return 0;
}
