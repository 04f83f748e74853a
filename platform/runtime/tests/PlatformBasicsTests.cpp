#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Bundle.hpp"
#include "platform/Bytes.hpp"
#include "platform/Date.hpp"
#include "platform/Error.hpp"
#include "platform/Log.hpp"
#include "platform/Paths.hpp"
#include "platform/PropertyList.hpp"
#include "platform/Random.hpp"
#include "platform/URL.hpp"
#include "platform/Unicode.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/HostileFiles.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

TEST(PropertyList, XmlRoundTripKeepsEveryKindOfValue) {
  const PlistValue value(PlistDictionary{
      {"flag", true},
      {"count", std::int64_t{42}},
      {"negative", std::int64_t{-7}},
      {"ratio", 0.25},
      {"text", "a <b> & \"c\" é"},
      {"bytes", Bytes{0, 1, 254, 255}},
      {"when", Date{788918400.0}},
      {"list", PlistValue::Array{"x", std::int64_t{1}}},
      {"empty", PlistDictionary{}},
  });
  const std::string xml = xmlPropertyList(value);
  const auto parsed = parsePropertyList(bytesOf(xml));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, value);
}

TEST(PropertyList, BinaryFormIsReadToo) {
  const PlistValue value(
      PlistDictionary{{"APIBaseURL", "https://api.example/"}, {"n", std::int64_t{3}}});
  EXPECT_EQ(parsePropertyList(binaryPropertyList(value)), value);
}

TEST(PropertyList, EveryDateReadsBackExactlyAsWrittenInTheBinaryForm) {
  // A file another program wrote: {"last-synced": 1.5 s before 2001}.
  const Bytes written = {0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x5b,
                         0x6c, 0x61, 0x73, 0x74, 0x2d, 0x73, 0x79, 0x6e, 0x63, 0x65, 0x64, 0x33,
                         0xbf, 0xf8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x0b, 0x17, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20};
  const auto read = parsePropertyList(written);
  ASSERT_TRUE(read && read->asDictionary());
  EXPECT_EQ(read->asDictionary()->at("last-synced"), PlistValue(Date{-1.5}));

  const double dates[] = {-1.5,
                          -0.5,
                          -0.000001,
                          -1e-9,
                          0,
                          0.25,
                          800000000.3,
                          800000000.123456789,
                          -2e9,
                          3e9,
                          Date::distantPastSinceReferenceDate,
                          std::numeric_limits<double>::infinity()};
  for (const double seconds : dates) {
    SCOPED_TRACE(seconds);
    const PlistValue value(PlistDictionary{{"d", Date{seconds}}});
    auto once = parsePropertyList(binaryPropertyList(value));
    ASSERT_TRUE(once);
    EXPECT_EQ(*once, value);
    // Written again as read, it stays where it is.
    EXPECT_EQ(parsePropertyList(binaryPropertyList(*once)), value);
  }
}

TEST(PropertyList, GarbageIsNotAPropertyList) {
  EXPECT_EQ(parsePropertyList(bytesOf("not a plist")), std::nullopt);
  EXPECT_EQ(parsePropertyList(Bytes{}), std::nullopt);
}

// A binary property list by hand: object i at the i-th offset, one-byte
// offsets would not reach, so four bytes for offsets and references.
Bytes binaryPlist(const std::vector<Bytes>& objects) {
  Bytes out = bytesOf("bplist00");
  std::vector<std::uint32_t> offsets;
  for (const auto& object : objects) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), object.begin(), object.end());
  }
  const auto bigEndian = [&out](std::uint64_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) out.push_back(value >> shift);
  };
  const std::uint64_t table = out.size();
  for (const auto offset : offsets) bigEndian(offset, 4);
  out.insert(out.end(), 6, 0);
  out.push_back(4);
  out.push_back(4);
  bigEndian(objects.size(), 8);
  bigEndian(0, 8);
  bigEndian(table, 8);
  return out;
}

// An array holding `width` (under 15) references to object `next`.
Bytes arrayOf(std::size_t width, std::uint32_t next) {
  Bytes array{static_cast<std::uint8_t>(0xA0 | width)};
  for (std::size_t i = 0; i < width; ++i) {
    for (int shift = 24; shift >= 0; shift -= 8) array.push_back(next >> shift);
  }
  return array;
}

// `levels` arrays, each holding `width` references to the next one.
Bytes nestedBinaryArrays(std::size_t levels, std::size_t width) {
  std::vector<Bytes> objects;
  for (std::size_t i = 0; i + 1 < levels; ++i) {
    objects.push_back(arrayOf(width, static_cast<std::uint32_t>(i + 1)));
  }
  objects.push_back(Bytes{0xA0});
  return binaryPlist(objects);
}

std::string nestedXmlArrays(std::size_t levels) {
  std::string xml = "<?xml version=\"1.0\"?><plist>";
  for (std::size_t i = 0; i < levels; ++i) xml += "<array>";
  for (std::size_t i = 0; i < levels; ++i) xml += "</array>";
  return xml + "</plist>";
}

// Files any program of the user can write (the user-defaults suites) must
// read as a value or as nothing: never end the process, never take a time or
// a stack that grows without bound.
TEST(PropertyList, HostileFilesAreNotPropertyLists) {
  // A dictionary whose one key is the UTF-16 text "a", NUL (libplist stopped
  // the process on an assertion), and the same without the NUL.
  const auto keyed = [](Bytes key) {
    return binaryPlist({Bytes{0xD1, 0, 0, 0, 1, 0, 0, 0, 2}, std::move(key), Bytes{0x10, 0x01}});
  };
  EXPECT_EQ(parsePropertyList(keyed(Bytes{0x62, 0x00, 0x61, 0x00, 0x00})), std::nullopt);
  EXPECT_EQ(parsePropertyList(keyed(Bytes{0x52, 'a', 0})), std::nullopt);
  EXPECT_EQ(parsePropertyList(keyed(Bytes{0x62, 0x00, 0x61, 0x00, 0x62})),
            PlistValue(PlistDictionary{{"ab", std::int64_t{1}}}));

  // Nesting: 512 levels read, one more does not, nor ten thousand (the
  // conversion recursed once per level) or a hundred thousand (libplist's
  // binary reader took minutes and then ran out of stack).
  EXPECT_TRUE(parsePropertyList(nestedBinaryArrays(512, 1)));
  EXPECT_FALSE(parsePropertyList(nestedBinaryArrays(513, 1)));
  EXPECT_FALSE(parsePropertyList(nestedBinaryArrays(100000, 1)));
  EXPECT_TRUE(parsePropertyList(bytesOf(nestedXmlArrays(512))));
  EXPECT_FALSE(parsePropertyList(bytesOf(nestedXmlArrays(513))));
  EXPECT_FALSE(parsePropertyList(bytesOf(nestedXmlArrays(10000))));

  // Shared references: 40 levels of two references each would unfold to
  // 2^40 values, 15 levels to 2^15 (at 2^20, a file of 119 bytes took libplist
  // seconds to build and free); 14 levels (2^14 - 1 values) read.
  EXPECT_FALSE(parsePropertyList(nestedBinaryArrays(40, 2)));
  EXPECT_FALSE(parsePropertyList(nestedBinaryArrays(15, 2)));
  EXPECT_TRUE(parsePropertyList(nestedBinaryArrays(14, 2)));
  // The XML reader's cost grows faster than its tags: a list of 2^14 values
  // reads, one of 2^15 does not.
  const auto flatXmlArray = [](std::size_t values) {
    std::string xml = "<?xml version=\"1.0\"?><plist><array>";
    for (std::size_t i = 0; i < values; ++i) xml += "<true/>";
    return bytesOf(xml + "</array></plist>");
  };
  EXPECT_TRUE(parsePropertyList(flatXmlArray(std::size_t{1} << 14)));
  EXPECT_FALSE(parsePropertyList(flatXmlArray(std::size_t{1} << 15)));
  // A reference to itself.
  EXPECT_FALSE(parsePropertyList(binaryPlist({arrayOf(1, 0)})));
}

TEST(Base64, PaddingIsWholeOrAbsent) {
  // Decoded text, or nothing; the URL reader's answer comes second.
  struct Case {
    const char* text;
    std::optional<Bytes> standard;
    std::optional<Bytes> url;
  };
  const Bytes foob{'f', 'o', 'o', 'b'};
  const Case cases[] = {
      {"Zm9vYg==", foob, foob},
      {"Zm9vYg", std::nullopt, foob},
      // Part of the padding: the URL reader used to complete it.
      {"Zm9vYg=", std::nullopt, std::nullopt},
      {"Z2+Z9g=", std::nullopt, std::nullopt},
      {"Zm9vYmE", std::nullopt, Bytes{'f', 'o', 'o', 'b', 'a'}},
      {"Zm9vY=E", std::nullopt, std::nullopt},
      {"Zm9vYg===", std::nullopt, std::nullopt},
      {"=", std::nullopt, std::nullopt},
      {"==", std::nullopt, std::nullopt},
      {"===", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Bytes out;
    EXPECT_EQ(base64Decode(c.text, out) ? std::optional(out) : std::nullopt, c.standard) << c.text;
    EXPECT_EQ(base64URLDecodeText(c.text, out) ? std::optional(out) : std::nullopt, c.url)
        << c.text;
  }
}

TEST(Bundle, ReadsContentsInfoPlistAndReportsAMissingOne) {
  testing::TempDir dir;
  DirectoryBundle bundle(dir.path() / "Kavori.app");
  EXPECT_EQ(bundle.infoDictionary(), std::nullopt);
  std::filesystem::create_directories(dir.path() / "Kavori.app" / "Contents");
  {
    std::ofstream out(dir.path() / "Kavori.app" / "Contents" / "Info.plist");
    out << xmlPropertyList(PlistValue(PlistDictionary{{"AppGroup", "group.x"}}));
  }
  const auto info = bundle.infoDictionary();
  ASSERT_TRUE(info);
  EXPECT_EQ(*info->at("AppGroup").asString(), "group.x");
}

TEST(URL, ParsesAbsoluteURLsAndRejectsTheRest) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
  };
  const Case cases[] = {
      {"https://auth.example.org/", true, "auth.example.org"},
      {"https://auth.example.org:8443/base", true, "auth.example.org"},
      {"http://[::1]:8080/", true, "::1"},
      {"", false, ""},
      {"not a url", false, ""},
      {"https://exa mple.org/", false, ""},
      {"relative/path", false, ""},
      {"https://example.org/\n", false, ""},
      {"HTTPS://Example.org/a", true, "Example.org"},
      {"https:///no-host", true, ""},
      {"https://example.org:99999/", false, ""},
      {"https://ex%41mple.org/%zz", false, ""},
  };
  for (const auto& c : cases) {
    const auto url = URL::parse(c.text);
    EXPECT_EQ(url.has_value(), c.valid) << c.text;
    if (url) {
      EXPECT_EQ(url->host(), c.host);
    }
  }
}

TEST(URL, KeepsTheSchemeAsWritten) {
  EXPECT_EQ(URL::parse("HTTPS://a.example/")->scheme(), "HTTPS");
  EXPECT_EQ(URL::parse("https://a.example:8443/p?q")->port(), 8443);
  EXPECT_EQ(URL::parse("https://a.example:8443/p?q")->path(), "/p");
}

TEST(URL, AppendingAPathPutsOneSlashBetween) {
  EXPECT_EQ(URL::parse("https://a.example/")->appendingPath("connect/token").absoluteString(),
            "https://a.example/connect/token");
  EXPECT_EQ(URL::parse("https://a.example/base")->appendingPath("/graphql/").absoluteString(),
            "https://a.example/base/graphql/");
  EXPECT_EQ(URL::parse("https://a.example/base?x=1")->appendingPath("c").absoluteString(),
            "https://a.example/base/c");
}

TEST(UUID, CanonicalUpperCaseTextAndVersion4) {
  SystemRandom random;
  const UUID uuid = random.uuid();
  const std::string text = uuid.uuidString();
  ASSERT_EQ(text.size(), 36u);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(text[i], '-');
    } else {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i])) ||
                  (text[i] >= 'A' && text[i] <= 'F'))
          << text;
    }
  }
  EXPECT_EQ(text[14], '4');
  EXPECT_EQ(UUID::parse(text), uuid);
  EXPECT_EQ(UUID::parse("not-a-uuid"), std::nullopt);
  EXPECT_NE(random.uuid(), uuid);
}

TEST(Log, PrivateArgumentsAreRedacted) {
  testing::ScopedLogCapture capture;
  const Logger logger = UnifiedLog::logger("org.kavori.app", "Authentication");
  logger.error("Session save failed: {} ({})",
               {pub("SecureStoreError"), priv("status -25300 for token abc")});
  const auto records = capture.sink().records("Authentication");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::error);
  EXPECT_EQ(records[0].subsystem, "org.kavori.app");
  EXPECT_EQ(records[0].redacted(), "Session save failed: SecureStoreError (<private>)");
}

TEST(Unicode, TrimmingWhitespaceAndNewlines) {
  EXPECT_EQ(trimmingWhitespaceAndNewlines(" \t\r\n x y \n"), "x y");
  EXPECT_EQ(trimmingWhitespaceAndNewlines("\u00A0\u3000é\u2029"), "é");
  EXPECT_EQ(trimmingWhitespaceAndNewlines("   "), "");
  EXPECT_EQ(trimmingWhitespaceAndNewlines(""), "");
}

// An error that counts how often its text is built.
class CountingError final : public Error {
 public:
  CountingError(std::string text, std::shared_ptr<std::atomic<int>> built)
      : text_(std::move(text)), built_(std::move(built)) {}
  std::string description() const override {
    ++*built_;
    return text_;
  }

 private:
  std::string text_;
  std::shared_ptr<std::atomic<int>> built_;
};

TEST(Error, WhatIsBuiltOnceAndEveryPointerStaysValid) {
  const auto built = std::make_shared<std::atomic<int>>(0);
  const std::string text = std::string(64, 'x') + " the long text of this error";
  const CountingError error(text, built);
  const char* first = error.what();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(error.what(), first);
  EXPECT_EQ(*built, 1);
  EXPECT_EQ(first, text);

  // A copy builds its own text, which stays valid after the original goes.
  auto original = std::make_unique<CountingError>("original", built);
  (void)original->what();
  const CountingError copy(*original);
  original.reset();
  EXPECT_STREQ(copy.what(), "original");
}

TEST(Error, ThreadsSharingOneErrorReadOneText) {
  // Shared the way an exception_ptr shares it between a failing task and its
  // awaiters on other threads.
  for (int round = 0; round < 50; ++round) {
    const auto error = std::make_shared<const CountingError>("shared " + std::to_string(round),
                                                             std::make_shared<std::atomic<int>>(0));
    std::vector<const char*> texts(4);
    std::vector<std::thread> threads;
    for (auto& text : texts) {
      threads.emplace_back([&error, &text] { text = error->what(); });
    }
    for (auto& thread : threads) thread.join();
    for (const char* text : texts) {
      EXPECT_EQ(text, texts[0]);
      EXPECT_EQ(std::string(text), "shared " + std::to_string(round));
    }
  }
}

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

TEST(Paths, EveryFolderMadeIsPrivateAndExistingParentsAreLeftAsTheyAre) {
  testing::TempDir temp;
  std::filesystem::permissions(temp.path(), std::filesystem::perms::owner_all |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::group_exec);
  const mode_t previous = ::umask(022);
  const UserDirectories fresh{temp.path() / "data", temp.path() / "config"};
  const auto container = fresh.appGroupContainer("group.org.kavori.app");
  createPrivateDirectory(container, fresh.dataHome);
  createPrivateDirectory(container, fresh.dataHome);  // again, now that all of it exists
  ::umask(previous);

  EXPECT_EQ(modeOf(temp.path()), 0750u);
  for (const auto& folder :
       {temp.path() / "data", fresh.kavoriData(), fresh.kavoriData() / "groups", container}) {
    EXPECT_EQ(modeOf(folder), 0700u) << folder;
  }
}

// Below the base, a folder of ours that is a link (or no folder) is refused,
// never followed: the folder it named used to be made 0700 and written to.
// The base itself may be a link, as people keep them.
TEST(Paths, BelowTheBaseNoLinkIsFollowedAndNoOtherUsersFolderTightened) {
  namespace fs = std::filesystem;
  testing::TempDir temp;
  const fs::path other = temp.path() / "other";
  fs::create_directory(other);
  fs::permissions(other, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  const fs::path base = temp.path() / "data";
  const fs::path container = base / "kavori" / "groups" / "group.org.kavori.app";
  struct Row {
    const char* what;
    std::function<bool()> plant;  // false: cannot be planted here
    int error;
  };
  const Row rows[] = {
      {"the container, a link to another folder",
       [&] {
         fs::create_directories(container.parent_path());
         fs::create_directory_symlink(other, container);
         return true;
       },
       ELOOP},
      {"a folder between, a link to another folder",
       [&] {
         fs::create_directories(base / "kavori");
         fs::create_directory_symlink(other, base / "kavori" / "groups");
         return true;
       },
       ELOOP},
      {"the container, a file",
       [&] {
         fs::create_directories(container.parent_path());
         std::ofstream(container) << "not a folder";
         return true;
       },
       ENOTDIR},
      {"the container, another user's folder",
       [&] {
         fs::create_directories(container);
         fs::permissions(container,
                         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
         return testing::giveToAnotherUser(container);
       },
       EPERM},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(base);
    if (!row.plant()) continue;  // no second user: only root can make one
    try {
      createPrivateDirectory(container, base);
      ADD_FAILURE() << "made";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), row.error) << e.what();
    }
    EXPECT_EQ(modeOf(other), 0755u) << "the other folder kept its mode";
    EXPECT_TRUE(fs::is_empty(other)) << "nothing was made in it";
    if (row.error == EPERM) {
      EXPECT_EQ(modeOf(container), 0750u) << "their folder kept its mode";
    }
  }

  fs::remove_all(base);
  const fs::path linkedBase = temp.path() / "linked-data";
  fs::create_directory_symlink(other, linkedBase);
  const fs::path below = linkedBase / "kavori" / "groups" / "group.org.kavori.app";
  createPrivateDirectory(below, linkedBase);
  EXPECT_EQ(modeOf(other / "kavori" / "groups" / "group.org.kavori.app"), 0700u);
  EXPECT_THROW(createPrivateDirectory(temp.path() / "elsewhere", base), std::system_error)
      << "not below the base";
}

TEST(Date, ReferenceDateArithmetic) {
  const Date date = Date::fromTimeIntervalSince1970(978307200.0 + 86400.5);
  EXPECT_EQ(date.timeIntervalSinceReferenceDate, 86400.5);
  EXPECT_EQ(iso8601(date), "2001-01-02T00:00:00Z");
}

}  // namespace
}  // namespace kavori
