#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Kavori/UpdateArchive.hpp"
#include "Kavori/UpdaterError.hpp"
#include "UpdateFixtures.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using testing::TarBuilder;

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode;
}

class UpdateArchiveTest : public ::testing::Test {
 protected:
  UpdateArchiveTest() {
    fs::create_directories(staging);
    fs::create_directories(outside);
  }

  // The case the archive was refused with, or noUpdate when it was not.
  UpdaterErrorCase refusal(const Bytes& archive, std::uint64_t installedSize = 1 << 20) {
    try {
      UpdateArchive::unpack(archive, staging, installedSize);
    } catch (const UpdaterError& error) {
      return error.kind();
    }
    return UpdaterErrorCase::noUpdate;
  }

  testing::TempDir temp;
  const fs::path staging = temp.path() / "staging";
  // Beside the staging folder: nothing may ever land here.
  const fs::path outside = temp.path() / "outside";
};

TEST_F(UpdateArchiveTest, ABundleUnpacksWithItsFoldersFilesModesAndLinks) {
  TarBuilder tar;
  tar.directory("./")
      .directory("./Contents/", 0755)
      .file("./Contents/Info.plist", "<plist/>")
      .file("./Contents/MacOS/Kavori", "#!/bin/sh\n", 04755)  // set-user-id is dropped
      .file("Contents/lib/libkavori.so.1", "ELF")             // no "./", parents not listed
      .symlink("Contents/lib/libkavori.so", "libkavori.so.1")
      .symlink("Contents/Resources/icon.svg", "./../lib//libkavori.so.1")
      .hardlink("Contents/MacOS/KavoriCopy", "Contents/MacOS/Kavori")
      .directory("Contents/Empty", 0500);  // stays writable by its owner
  UpdateArchive::unpack(tar.finish(), staging, 100);

  EXPECT_EQ(testing::readFile(staging / "Contents/Info.plist"), testing::bytesOf("<plist/>"));
  EXPECT_EQ(modeOf(staging / "Contents/MacOS/Kavori") & 07777, 0755u);
  EXPECT_EQ(modeOf(staging / "Contents/Info.plist") & 07777, 0644u);
  EXPECT_EQ(modeOf(staging / "Contents/lib") & 07777, 0755u);
  EXPECT_EQ(modeOf(staging / "Contents/Empty") & 07777, 0700u);
  EXPECT_EQ(fs::read_symlink(staging / "Contents/lib/libkavori.so"), "libkavori.so.1");
  EXPECT_EQ(testing::readFile(staging / "Contents/Resources/icon.svg"), testing::bytesOf("ELF"));
  EXPECT_TRUE(
      fs::equivalent(staging / "Contents/MacOS/KavoriCopy", staging / "Contents/MacOS/Kavori"));
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(UpdateArchiveTest, EveryEntryThatCouldLandOutsideOrIsNoFileIsRefused) {
  using Build = std::function<void(TarBuilder&)>;
  const struct {
    const char* name;
    Build build;
  } cases[] = {
      {"an absolute path", [](TarBuilder& t) { t.file("/tmp/kavori-escaped", "x"); }},
      {"a path with ..", [](TarBuilder& t) { t.file("Contents/../../outside/x", "x"); }},
      {"a path ending in ..", [](TarBuilder& t) { t.directory("Contents/.."); }},
      {"a link to an absolute path", [](TarBuilder& t) { t.symlink("Contents/l", "/etc"); }},
      {"a link up past the staging folder",
       [](TarBuilder& t) { t.symlink("Contents/l", "../../outside"); }},
      {"a link at the top going up", [](TarBuilder& t) { t.symlink("l", ".."); }},
      {"a link going up after a name",
       [](TarBuilder& t) { t.symlink("Contents/up", "..").symlink("Contents/l", "up/../.."); }},
      {"a link to nothing", [](TarBuilder& t) { t.symlink("Contents/l", ""); }},
      {"a file through a link",
       [](TarBuilder& t) { t.symlink("Contents", ".").file("Contents/x", "x"); }},
      {"a file through a file",
       [](TarBuilder& t) { t.file("Contents", "x").file("Contents/x", "x"); }},
      {"a hard link to a link",
       [](TarBuilder& t) { t.symlink("a/b/l", "../..").hardlink("m", "a/b/l"); }},
      {"a hard link out", [](TarBuilder& t) { t.hardlink("m", "../outside/x"); }},
      {"a hard link to nothing", [](TarBuilder& t) { t.hardlink("m", "Contents/none"); }},
      {"a file twice", [](TarBuilder& t) { t.file("Contents/x", "1").file("Contents/x", "2"); }},
      {"a link over a file",
       [](TarBuilder& t) { t.file("Contents/x", "1").symlink("Contents/x", "y"); }},
      {"a folder over a file",
       [](TarBuilder& t) { t.file("Contents/x", "1").directory("Contents/x"); }},
      {"a character device", [](TarBuilder& t) { t.special("Contents/tty", AE_IFCHR); }},
      {"a block device", [](TarBuilder& t) { t.special("Contents/disk", AE_IFBLK); }},
      {"a pipe", [](TarBuilder& t) { t.special("Contents/pipe", AE_IFIFO); }},
      {"the top folder as a file", [](TarBuilder& t) { t.file("./", "x"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(staging);
    fs::create_directories(staging);
    TarBuilder tar;
    c.build(tar);
    EXPECT_EQ(refusal(tar.finish()), UpdaterErrorCase::archiveEntryRefused);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists("/tmp/kavori-escaped"));
  }
}

TEST_F(UpdateArchiveTest, UnpackingStopsOnceTheFilesHoldMoreThanTheFeedSays) {
  const auto archive = [] {
    TarBuilder tar;
    tar.file("Contents/a", std::string(600, 'a')).file("Contents/b", std::string(400, 'b'));
    return tar.finish();
  }();
  EXPECT_EQ(refusal(archive, 999), UpdaterErrorCase::archiveTooLarge);
  EXPECT_FALSE(fs::exists(staging / "Contents/b"));
  fs::remove_all(staging);
  fs::create_directories(staging);
  EXPECT_EQ(refusal(archive, 1000), UpdaterErrorCase::noUpdate);

  // Hard links hold no bytes of their own.
  TarBuilder links;
  links.file("a", std::string(100, 'a')).hardlink("b", "a").hardlink("c", "a");
  fs::remove_all(staging);
  fs::create_directories(staging);
  EXPECT_EQ(refusal(links.finish(), 100), UpdaterErrorCase::noUpdate);
}

TEST_F(UpdateArchiveTest, OnlyWholeTarArchivesInTheFormsWeDecodeAreRead) {
  TarBuilder gzip;
  gzip.file("Contents/Info.plist", std::string(20000, 'i'));
  Bytes truncated = gzip.finish();
  truncated.resize(truncated.size() / 2);
  TarBuilder xz(TarBuilder::Compression::xz);
  xz.file("Contents/Info.plist", "x");
  TarBuilder plain(TarBuilder::Compression::none);
  plain.file("Contents/Info.plist", "x");
  TarBuilder bzip2(TarBuilder::Compression::bzip2);
  bzip2.file("Contents/Info.plist", "x");

  EXPECT_EQ(refusal(xz.finish()), UpdaterErrorCase::noUpdate);
  fs::remove(staging / "Contents/Info.plist");
  EXPECT_EQ(refusal(plain.finish()), UpdaterErrorCase::noUpdate);
  EXPECT_EQ(refusal(truncated), UpdaterErrorCase::archiveUnreadable);
  EXPECT_EQ(refusal(bzip2.finish()), UpdaterErrorCase::archiveUnreadable);
  EXPECT_EQ(refusal(testing::bytesOf("PK\x03\x04 not a tar archive")),
            UpdaterErrorCase::archiveUnreadable);
  EXPECT_EQ(refusal({}), UpdaterErrorCase::archiveUnreadable);
}

}  // namespace
}  // namespace kavori
