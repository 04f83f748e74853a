#include <gtest/gtest.h>

#include <stdexcept>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/TaskTeardown.hpp"
#include "platform/Error.hpp"

namespace kavori {
namespace {

TEST(Base64URL, Encoding) {
  struct Case {
    Bytes bytes;
    const char* text;
  };
  const Case cases[] = {
      {{}, ""},
      {{0xFB, 0xFF}, "-_8"},
      {{0xFF}, "_w"},
      {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
      {{0x00, 0x10, 0x83, 0x10, 0x51, 0x87}, "ABCDEFGH"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64URLEncode(c.bytes), c.text);
    EXPECT_EQ(base64URLDecode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64URL, Decoding) {
  struct Case {
    const char* text;
    std::optional<Bytes> bytes;
  };
  const Case cases[] = {
      {"", Bytes{}},
      {"-_8=", Bytes{0xFB, 0xFF}},  // padded input decodes too
      {"_w==", Bytes{0xFF}},
      {"Zm9vY", std::nullopt},      // a remainder of one needs three "="
      {"Zm9v YmFy", std::nullopt},  // whitespace is not lenient
      {"Zm9v\nYmFy", std::nullopt},
      {"Zm9vYmFy=", std::nullopt},  // wrong padding length
      {"Zm=9", std::nullopt},       // padding in the middle
      {"Zm9*", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64URLDecode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64URL, StandardAlphabetCharactersDecodeAfterMapping) {
  // Only "-" and "_" are mapped; "+" and "/" are already standard base64, so
  // they decode as the platform's decoder takes them.
  EXPECT_EQ(base64URLDecode("+/8"), (Bytes{0xFB, 0xFF}));
}

TEST(TaskTeardown, OnlyCancellationMeansTeardown) {
  EXPECT_TRUE(isTaskTeardown(CancellationError()));
  EXPECT_TRUE(isTaskTeardown(URLError(URLError::cancelled)));
  EXPECT_TRUE(isTaskTeardown(PlatformError("NSURLErrorDomain", -999)));
  EXPECT_FALSE(isTaskTeardown(URLError(URLError::timedOut)));
  EXPECT_FALSE(isTaskTeardown(PlatformError("NSPOSIXErrorDomain", -999)));
  EXPECT_FALSE(isTaskTeardown(std::runtime_error("x")));
  EXPECT_TRUE(isTaskTeardown(std::make_exception_ptr(CancellationError())));
  EXPECT_FALSE(isTaskTeardown(std::exception_ptr()));
}

}  // namespace
}  // namespace kavori
