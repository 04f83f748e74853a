// The reporting client's offline queue is a folder of files that outlive the
// program (and may come from another version of it, or be damaged by a full
// disk). Each queued file is claimed, read as a record or dropped, and a
// record read is made into the envelope that would be sent; a record read
// writes back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "fuzz/ScratchFolder.hpp"
#include "platform/ReportingEnvelope.hpp"
#include "platform/ReportingQueue.hpp"
#include "platform/ReportingRecord.hpp"

using namespace kavori;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  static ReportingQueue queue(fuzz::scratchFolder() / "queue", 10);
  if (!queue.add(contents, Date{800000000}, "fuzz")) std::abort();
  const auto entries = queue.entries();
  if (entries.size() != 1) std::abort();
  auto claim = queue.claim(entries.front());
  if (!claim || claim->contents() != contents) std::abort();
  claim->remove();

  const auto record = ReportingRecord::decode(claim->contents());
  if (!record) return 0;
  if (ReportingRecord::decode(record->encoded()) != record) std::abort();
  const Date sentAt{800000001};
  if (const auto* event = std::get_if<ReportingEventRecord>(&record->content)) {
    (void)ReportingEnvelope::event(*event, sentAt);
  } else {
    (void)ReportingEnvelope::metrics(std::get<ReportingMetricsRecord>(record->content), sentAt);
  }
  return 0;
}
