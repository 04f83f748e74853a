#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Kavori/SignedUpdateFeed.hpp"
#include "Kavori/UpdaterError.hpp"
#include "UpdateFixtures.hpp"

namespace kavori {
namespace {

using testing::bytesOf;
using testing::envelope;
using testing::factsJSON;
using testing::TestSigner;

class SignedUpdateFeedTest : public ::testing::Test {
 protected:
  // A feed whose facts are `facts`, signed by `signer`.
  Bytes feed(const std::string& facts, const TestSigner& by) const {
    return bytesOf(envelope(bytesOf(facts), by.sign(bytesOf(facts))));
  }
  std::string facts(const std::string& url = "https://updates.kavori.example/Kavori-1.3.0.tar.xz",
                    const std::string& version = "1.3.0") const {
    return factsJSON(version, "41", url, archive, 5000, signer.sign(archive));
  }
  UpdaterErrorCase refusal(const Bytes& document) const {
    try {
      SignedUpdateFeed::read(document, signer.publicKey());
    } catch (const UpdaterError& error) {
      return error.kind();
    }
    ADD_FAILURE() << "read: " << std::string(document.begin(), document.end());
    return UpdaterErrorCase::noUpdate;
  }

  TestSigner signer;
  const Bytes archive = bytesOf("the archive's bytes");
};

TEST_F(SignedUpdateFeedTest, AFeedSignedByThePinnedKeyGivesItsUpdate) {
  const UpdateItem item = SignedUpdateFeed::read(feed(facts(), signer), signer.publicKey());
  EXPECT_EQ(item.version, "1.3.0");
  EXPECT_EQ(item.build, "41");
  EXPECT_EQ(item.archiveURL.absoluteString(), "https://updates.kavori.example/Kavori-1.3.0.tar.xz");
  EXPECT_EQ(item.archiveSize, archive.size());
  EXPECT_EQ(item.installedSize, 5000u);
  EXPECT_EQ(item.archiveSHA256, sha256(archive));
  EXPECT_TRUE(signer.publicKey().isValidSignature(item.archiveSignature, archive));

  // Members it does not know are no reason to refuse a feed.
  std::string more = facts();
  more.insert(1, "\"releaseNotes\":\"https://kavori.example/notes\",");
  EXPECT_EQ(SignedUpdateFeed::read(feed(more, signer), signer.publicKey()), item);
}

TEST_F(SignedUpdateFeedTest, ASignatureOfAnotherKeyOrOfOtherBytesIsRefused) {
  const TestSigner other;
  EXPECT_EQ(refusal(feed(facts(), other)), UpdaterErrorCase::feedSignatureInvalid);

  // Facts changed after signing: a newer version, another archive.
  const std::string signedFacts = facts();
  const Bytes signature = signer.sign(bytesOf(signedFacts));
  std::string changed = signedFacts;
  changed.replace(changed.find("1.3.0"), 5, "9.9.9");
  EXPECT_EQ(refusal(bytesOf(envelope(bytesOf(changed), signature))),
            UpdaterErrorCase::feedSignatureInvalid);
  // The signature of the encoded text, not of the facts.
  const std::string encoded = base64Encode(bytesOf(signedFacts));
  EXPECT_EQ(refusal(bytesOf(envelope(bytesOf(signedFacts), signer.sign(bytesOf(encoded))))),
            UpdaterErrorCase::feedSignatureInvalid);
}

TEST_F(SignedUpdateFeedTest, AnythingElseThanTheDocumentIsUnreadable) {
  const auto signedBy = [&](std::string text) { return feed(text, signer); };
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = facts();
    text.replace(text.find(from), from.size(), to);
    return signedBy(text);
  };
  const struct {
    const char* name;
    Bytes document;
  } cases[] = {
      {"no JSON", bytesOf("<rss/>")},
      {"no object", bytesOf("[]")},
      {"no signature", bytesOf("{\"update\":\"" + base64Encode(bytesOf(facts())) + "\"}")},
      {"no update", bytesOf("{\"signature\":\"" + base64Encode(signer.sign(archive)) + "\"}")},
      {"update not base64", bytesOf("{\"update\":\"not base64!\",\"signature\":\"AA==\"}")},
      {"signed facts that are no object", signedBy("\"1.3.0\"")},
      {"signed facts that are no JSON", signedBy("version 1.3.0")},
      {"no version", replaced("\"version\":\"1.3.0\",", "")},
      {"a version that is no version", replaced("1.3.0", "1.3-beta")},
      {"a build that is a number", replaced("\"41\"", "41")},
      {"an address that is none",
       replaced("https://updates.kavori.example/Kavori-1.3.0.tar.xz", "not an address")},
      {"an archive over plain HTTP", replaced("https://", "http://")},
      {"an archive over FTP", replaced("https://", "ftp://")},
      {"a negative size", replaced("\"size\":" + std::to_string(archive.size()), "\"size\":-5")},
      {"a size of 0", replaced("\"size\":" + std::to_string(archive.size()), "\"size\":0")},
      {"a fractional size", replaced("\"installedSize\":5000", "\"installedSize\":5000.5")},
      {"a short digest", replaced("\"sha256\":\"", "\"sha256\":\"00")},
      {"a digest that is no hex", replaced("\"sha256\":\"", "\"sha256\":\"zz")},
      {"a short archive signature", replaced("\"signature\":\"", "\"signature\":\"AAAA")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(c.document), UpdaterErrorCase::feedUnreadable) << c.name;
  }

  // Too long to be a feed: refused before it is read.
  Bytes padded = feed(facts(), signer);
  padded.insert(padded.end(), SignedUpdateFeed::maximumSize, ' ');
  EXPECT_EQ(refusal(padded), UpdaterErrorCase::feedUnreadable);
}

TEST_F(SignedUpdateFeedTest, PlainHTTPIsForTheLoopbackTestServerOfTestBuildsOnly) {
  // This test is built with its library's tests, so the loopback exception is on.
  const auto read = [&](const std::string& url) {
    return SignedUpdateFeed::read(feed(facts(url), signer), signer.publicKey());
  };
  EXPECT_EQ(read("http://127.0.0.1:8080/a.tar.gz").archiveURL.port(), 8080);
  EXPECT_NO_THROW(read("http://localhost/a.tar.gz"));
  EXPECT_NO_THROW(read("http://[::1]/a.tar.gz"));
  EXPECT_NO_THROW(read("HTTPS://updates.kavori.example/a.tar.gz"));
  for (const char* url : {"http://127.0.0.2/a.tar.gz", "http://updates.kavori.example/a.tar.gz",
                          "http://127.0.0.1.example/a.tar.gz", "https:///a.tar.gz"}) {
    EXPECT_EQ(refusal(feed(facts(url), signer)), UpdaterErrorCase::feedUnreadable) << url;
  }
}

}  // namespace
}  // namespace kavori
