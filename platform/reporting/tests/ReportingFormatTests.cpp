#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "platform/ReportingDSN.hpp"
#include "platform/ReportingEnvelope.hpp"
#include "platform/ReportingQueue.hpp"
#include "platform/ReportingRecord.hpp"
#include "testing/HostileFiles.hpp"
#include "testing/ReceivedEnvelope.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using testing::ReceivedEnvelope;

TEST(ReportingDSNTest, NamesTheEnvelopeEndpointAndTheKeys) {
  struct Row {
    const char* dsn;
    const char* endpoint;
    const char* authorization;
  };
  const Row rows[] = {
      {"https://abc123@o1.ingest.example.com/42", "https://o1.ingest.example.com/api/42/envelope/",
       "Sentry sentry_version=7, sentry_client=c/1, sentry_key=abc123"},
      {"http://key:secret@127.0.0.1:9000/reports/7",
       "http://127.0.0.1:9000/reports/api/7/envelope/",
       "Sentry sentry_version=7, sentry_client=c/1, sentry_key=key, sentry_secret=secret"},
      // An empty secret is the older way of writing none.
      {"https://key:@tracker.example.org/1", "https://tracker.example.org/api/1/envelope/",
       "Sentry sentry_version=7, sentry_client=c/1, sentry_key=key"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.dsn);
    const auto dsn = ReportingDSN::parse(row.dsn);
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->envelopeURL().absoluteString(), row.endpoint);
    EXPECT_EQ(dsn->authorization("c/1"), row.authorization);
  }
}

TEST(ReportingDSNTest, RefusesWhatNamesNoProjectOrNoKey) {
  for (const char* text :
       {"", "$(DIAGNOSTICS_DSN)", "ftp://key@host/1", "https://host/1", "https://@host/1",
        "https://key@host", "https://key@host/", "https://key@/1", "https://key@host/1?x=1",
        "https://k y@host/1", "https://key@ho st/1", "https://key:s/ecret@host/1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReportingDSN::parse(text));
  }
}

ReportingEventRecord sampleEvent() {
  ReportingEventRecord record;
  record.eventId = "0123456789abcdef0123456789abcdef";
  record.timestamp = Date::fromTimeIntervalSince1970(1767225600.5);
  record.event = ReportingEvent{ReportingLevel::error,
                                "sign_in broker failed: URLError.timedOut",
                                {"sign_in", "broker", "URLError.timedOut"},
                                {{"ceremony", "sign_in"}, {"run", "R1"}},
                                {{"duration_ms", 1250.0}}};
  record.breadcrumbs = {ReportingBreadcrumb{ReportingLevel::info,
                                            "ceremony",
                                            "sign_in broker started",
                                            {{"run", std::string("R1")}, {"duration_ms", 2.5}},
                                            Date::fromTimeIntervalSince1970(1767225599)}};
  record.user = ReportingUser{"install-1"};
  record.environment = "test";
  record.release = "org.kavori.app@1.0+7";
  record.dist = "7";
  record.attachments = {ReportingAttachment{bytesOf("line\r\n"), "report.txt", "text/plain"}};
  return record;
}

TEST(ReportingEnvelopeTest, EventWithItsAttachmentHasTheDocumentedFraming) {
  const auto record = sampleEvent();
  const std::string payload =
      R"({"event_id":"0123456789abcdef0123456789abcdef","timestamp":1767225600.5,"platform":"native",)"
      R"("level":"error","message":{"formatted":"sign_in broker failed: URLError.timedOut"},)"
      R"("fingerprint":["sign_in","broker","URLError.timedOut"],"tags":{"ceremony":"sign_in","run":"R1"},)"
      R"("extra":{"duration_ms":1250},"environment":"test","release":"org.kavori.app@1.0+7","dist":"7",)"
      R"("user":{"id":"install-1"},"breadcrumbs":{"values":[{"timestamp":1767225599,"type":"default",)"
      R"("category":"ceremony","level":"info","message":"sign_in broker started",)"
      R"("data":{"duration_ms":2.5,"run":"R1"}}]},"sdk":{"name":"kavori.reporting","version":"1.0.0"}})";
  const std::string expected =
      R"({"event_id":"0123456789abcdef0123456789abcdef","sent_at":"2026-01-01T00:00:01Z",)"
      R"("sdk":{"name":"kavori.reporting","version":"1.0.0"}})"
      "\n"
      R"({"type":"event","content_type":"application\/json","length":)" +
      std::to_string(payload.size()) + "}\n" + payload +
      "\n"
      R"({"type":"attachment","filename":"report.txt","content_type":"text\/plain",)"
      R"("attachment_type":"event.attachment","length":6})"
      "\nline\r\n\n";
  EXPECT_EQ(ReportingEnvelope::event(record, Date::fromTimeIntervalSince1970(1767225601)),
            expected);

  // What a tracker reads back.
  const auto read = ReceivedEnvelope::parse(expected);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->items.size(), 2u);
  EXPECT_EQ(read->items[1].payload, "line\r\n");
}

TEST(ReportingEnvelopeTest, AddressIsAskedForOnlyWithPersonalData) {
  auto record = sampleEvent();
  record.user.reset();
  const auto without = nlohmann::json::parse(ReportingEnvelope::eventPayload(record));
  EXPECT_FALSE(without.contains("user"));
  record.inferAddress = true;
  const auto with = nlohmann::json::parse(ReportingEnvelope::eventPayload(record));
  EXPECT_EQ(with["user"], (nlohmann::json{{"ip_address", "{{auto}}"}}));
}

TEST(ReportingEnvelopeTest, MetricsTravelAsOneBatchItemWithTypedAttributes) {
  ReportingMetricsRecord batch{"5b8efff798038103d269b633813fc60c",
                               {ReportingMetric{ReportingMetric::Kind::counter,
                                                "ceremony.outcome",
                                                1,
                                                std::nullopt,
                                                {{"phase", "failed"}},
                                                Date::fromTimeIntervalSince1970(1767225600)},
                                ReportingMetric{ReportingMetric::Kind::distribution,
                                                "ceremony.duration",
                                                250.5,
                                                "millisecond",
                                                {},
                                                Date::fromTimeIntervalSince1970(1767225600.25)}}};
  const std::string payload =
      R"({"items":[{"timestamp":1767225600,"trace_id":"5b8efff798038103d269b633813fc60c",)"
      R"("name":"ceremony.outcome","value":1,"type":"counter",)"
      R"("attributes":{"phase":{"value":"failed","type":"string"}}},)"
      R"({"timestamp":1767225600.25,"trace_id":"5b8efff798038103d269b633813fc60c",)"
      R"("name":"ceremony.duration","value":250.5,"unit":"millisecond","type":"distribution"}]})";
  const std::string expected =
      R"({"sent_at":"2026-01-01T00:00:01Z","sdk":{"name":"kavori.reporting","version":"1.0.0"}})"
      "\n"
      R"({"type":"trace_metric","item_count":2,)"
      R"("content_type":"application\/vnd.sentry.items.trace-metric+json","length":)" +
      std::to_string(payload.size()) + "}\n" + payload + "\n";
  EXPECT_EQ(ReportingEnvelope::metrics(batch, Date::fromTimeIntervalSince1970(1767225601)),
            expected);
}

TEST(ReportingRecordTest, QueueFormReadsBackWhatWasWritten) {
  const ReportingRecord event{"https://k@h/1", sampleEvent()};
  EXPECT_EQ(ReportingRecord::decode(event.encoded()), event);

  const ReportingRecord metrics{
      "https://k@h/1",
      ReportingMetricsRecord{"00ff",
                             {ReportingMetric{ReportingMetric::Kind::distribution,
                                              "d",
                                              3.25,
                                              "millisecond",
                                              {{"a", "b"}},
                                              Date::fromTimeIntervalSince1970(5)}}}};
  EXPECT_EQ(ReportingRecord::decode(metrics.encoded()), metrics);
}

TEST(ReportingRecordTest, DamagedOrForeignFilesReadAsNothing) {
  std::string truncated = ReportingRecord{"https://k@h/1", sampleEvent()}.encoded();
  truncated.resize(truncated.size() / 2);
  for (
      const std::string& text :
      {std::string(""), std::string("[]"), std::string("{}"), truncated,
       std::string(
           R"({"version":2,"dsn":"https://k@h/1","metrics":{"trace_id":"a","metrics":[]}})"),
       std::string(
           R"({"version":1,"dsn":"https://k@h/1","metrics":{"trace_id":"a","metrics":[{"type":"gauge","name":"g","value":1,"attributes":{}}]}})"),
       std::string(R"({"version":1,"dsn":7,"metrics":{"trace_id":"a","metrics":[]}})")}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReportingRecord::decode(text));
  }
}

// A queued file is read whole at every flush; whatever it holds, it is a
// record or nothing, read in time and memory that follow its size.
TEST(ReportingRecordTest, LargeAndDeeplyNestedFilesReadAsNothing) {
  const std::string opening(R"({"version":1,"dsn":"https://k@h/1","event":)");
  const std::string deep = opening + std::string(10000, '[') + std::string(10000, ']') + "}";
  const std::string mebibyteOfOpenings(1024 * 1024, '[');
  // A whole record with a mebibyte of message, cut short by its last byte.
  std::string mebibyteRecord = ReportingRecord{"https://k@h/1", sampleEvent()}.encoded();
  mebibyteRecord.insert(mebibyteRecord.find("sign_in broker failed"), 1024 * 1024, 'x');
  ASSERT_TRUE(ReportingRecord::decode(mebibyteRecord));
  mebibyteRecord.pop_back();
  // A whole record but for a value in its extra data nested far deeper than
  // the stack would take if it were read level by level.
  std::string deepExtra = ReportingRecord{"https://k@h/1", sampleEvent()}.encoded();
  const std::size_t extra = deepExtra.find("\"extra\":{") + std::string("\"extra\":{").size();
  const bool hasOthers = deepExtra[extra] != '}';
  deepExtra.insert(extra, "\"deep\":" + std::string(300000, '[') + std::string(300000, ']') +
                              (hasOthers ? "," : ""));
  for (const std::string& text : {deep, mebibyteOfOpenings, mebibyteRecord, deepExtra}) {
    EXPECT_FALSE(ReportingRecord::decode(text)) << text.substr(0, 60);
  }
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(ReportingQueueTest, KeepsTheNewestInOrderInAPrivateFolder) {
  testing::TempDir temp;
  ReportingQueue queue(temp.path() / "reports" / "app", 2);
  EXPECT_TRUE(queue.entries().empty());
  ASSERT_TRUE(queue.add("one", Date{100}, "aa"));
  ASSERT_TRUE(queue.add("three", Date{102}, "aa"));
  ASSERT_TRUE(queue.add("two", Date{101}, "bb"));

  const auto entries = queue.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(queue.claim(entries[0])->contents(), "two");
  EXPECT_EQ(queue.claim(entries[1])->contents(), "three");
  EXPECT_EQ(modeOf(queue.directory()), 0700u);
  for (const auto& entry : entries) EXPECT_EQ(modeOf(entry), 0600u);
}

TEST(ReportingQueueTest, AClaimedFileIsSentByOneHolderOnly) {
  testing::TempDir temp;
  ReportingQueue queue(temp.path(), 10);
  ASSERT_TRUE(queue.add("record", Date{1}, "aa"));
  const auto entry = queue.entries().at(0);

  auto first = queue.claim(entry);
  ASSERT_TRUE(first);
  // Another holder (here a second descriptor, as another process would
  // have) finds it taken.
  EXPECT_FALSE(queue.claim(entry));
  first->remove();
  EXPECT_FALSE(queue.claim(entry));
  EXPECT_TRUE(queue.entries().empty());
}

// What another program may leave in the queue's folder under a record's
// name is not sent, and does not hold the sender: a FIFO (whose opening
// waited for a writer for ever), a link to another file, a gigabyte, another
// user's file.
TEST(ReportingQueueTest, OnlyThisUsersOwnPlainRecordsAreClaimed) {
  testing::TempDir temp;
  ReportingQueue queue(temp.path() / "reports" / "app", 10);
  ASSERT_TRUE(queue.add("record", Date{1}, "aa"));
  const auto good = queue.entries().at(0);
  const auto named = [&](const char* unique) {
    return queue.directory() / ("00000000000000000002-" + std::string(unique) + ".record");
  };
  testing::plantFIFO(named("fifo"));
  testing::plantLink(named("link"), good);
  testing::plantGigabyte(named("gigabyte"));
  std::filesystem::copy_file(good, named("theirs"));
  const bool theirs = testing::giveToAnotherUser(named("theirs"));
  for (const char* unique : {"fifo", "link", "gigabyte", "theirs"}) {
    if (std::string(unique) == "theirs" && !theirs) continue;  // only root can make one
    EXPECT_FALSE(queue.claim(named(unique))) << unique;
  }
  EXPECT_EQ(queue.claim(good)->contents(), "record");
}

}  // namespace
}  // namespace kavori
