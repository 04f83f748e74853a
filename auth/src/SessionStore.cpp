#include "auth/SessionStore.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

#include "AppFoundation/Log.hpp"
#include "platform/DecodingError.hpp"
#include "platform/EncodingError.hpp"
#include "platform/JSONCoder.hpp"
#include "platform/JSONDecoding.hpp"
#include "platform/JSONNesting.hpp"
#include "platform/SHA256.hpp"

namespace kavori {
namespace {

using Json = JSONDecoding::Json;

// ---- writing ----

// A date as the platform's JSON coder writes it: seconds since 2001 as a
// number, in the shortest text that reads back as the same double, so that
// the fence tag recomputed from a stored envelope matches the one written
// with it.
Json dateNumber(Date date, const char* member) {
  const double seconds = date.timeIntervalSinceReferenceDate;
  if (!std::isfinite(seconds)) {
    throw EncodingError::invalidValue(
        {member}, "Unable to encode Double." + std::to_string(seconds) + " directly in JSON.");
  }
  return seconds;
}

// Text that JSON can carry: valid UTF-8.
const std::string& jsonText(const std::string& text, const char* member) {
  try {
    (void)Json(text).dump();
  } catch (const Json::type_error&) {
    throw EncodingError::invalidValue({member},
                                      "Unable to encode a string that is not valid UTF-8.");
  }
  return text;
}

Bytes encodeEnvelope(const Session& session) {
  Json envelope = Json::object();
  envelope["accessToken"] = jsonText(session.accessToken(), "accessToken");
  if (session.refreshToken())
    envelope["refreshToken"] = jsonText(*session.refreshToken(), "refreshToken");
  envelope["expiresAt"] = dateNumber(session.accessTokenExpiresAt(), "expiresAt");
  envelope["subject"] = jsonText(session.subject(), "subject");
  envelope["sessionKey"] = session.sessionKey().toJSON();
  envelope["renewedAt"] = dateNumber(session.renewedAt(), "renewedAt");
  return bytesOf(encodePlatformJSON(envelope));
}

// ---- reading ----

// Always finite: a number beyond a double fails the parse (parseEnvelope).
Date date(const Json& value, const char* member) {
  return Date{JSONDecoding::number(value, {member})};
}

struct Envelope {
  std::string accessToken;
  std::optional<std::string> refreshToken;
  Date expiresAt;
  std::string subject;
  std::optional<SessionKey> sessionKey;
  Date renewedAt;
};

// The envelope's JSON; every failure is a DecodingError. A number too large
// for a double ("1e400") stops the parser, so it is named here, at the member
// being read, as the platform's decoder names it.
Json parseEnvelope(const Bytes& bytes) {
  CodingPath path;
  auto trackPath = [&path](int depth, Json::parse_event_t event, Json& parsed) {
    // The envelope nests two levels; a deeper one is not ours and stops here
    // rather than being read to its end.
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= jsonNestingLimit) {
      throw DecodingError::dataCorrupted({}, "The given data was not valid JSON.");
    }
    if (event == Json::parse_event_t::key) {
      path.resize(static_cast<std::size_t>(depth > 0 ? depth - 1 : 0));
      path.push_back(parsed.get<std::string>());
    }
    return true;
  };
  try {
    return Json::parse(bytes.begin(), bytes.end(), trackPath);
  } catch (const Json::out_of_range& overflow) {
    // "… number overflow parsing '<number>'"
    const std::string text = overflow.what();
    const auto open = text.find('\'');
    const auto close = text.rfind('\'');
    const std::string number =
        open != std::string::npos && close > open ? text.substr(open + 1, close - open - 1) : "";
    throw DecodingError::dataCorrupted(
        path, "Parsed JSON number <" + number + "> does not fit in Double.");
  } catch (const Json::exception&) {
    throw DecodingError::dataCorrupted({}, "The given data was not valid JSON.");
  }
}

// Throws DecodingError, as the platform's decoder would; other members are
// ignored.
Envelope decodeEnvelope(const Bytes& bytes, const std::shared_ptr<const SecureEnclave>& enclave) {
  const Json envelope = parseEnvelope(bytes);
  JSONDecoding::object(envelope, {});
  Envelope decoded{
      .accessToken = JSONDecoding::requiredString(envelope, "accessToken", {}),
      .refreshToken = JSONDecoding::optionalString(envelope, "refreshToken", {}),
      .expiresAt = Date{},
      .subject = {},
      .sessionKey = std::nullopt,
      .renewedAt = Date::distantPast(),
  };
  decoded.expiresAt =
      date(JSONDecoding::required(envelope, "expiresAt", "Double", {}), "expiresAt");
  decoded.subject = JSONDecoding::requiredString(envelope, "subject", {});
  if (const Json* sessionKey = JSONDecoding::optional(envelope, "sessionKey")) {
    decoded.sessionKey = SessionKey::fromJSON(*sessionKey, enclave, {"sessionKey"});
  }
  if (const Json* renewedAt = JSONDecoding::optional(envelope, "renewedAt")) {
    decoded.renewedAt = date(*renewedAt, "renewedAt");
  }
  return decoded;
}

// The shortest decimal text that reads back as `seconds`, never in exponent
// form, and always with a fractional part ("100.0", "100.5").
std::string fixedWithFraction(double seconds) {
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
  std::string out = error == std::errc() ? std::string(buffer, end) : std::to_string(seconds);
  if (std::isfinite(seconds) && out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace

SessionStore::SessionStore(std::shared_ptr<SecureStore> secureStore,
                           std::shared_ptr<const SecureEnclave> enclave)
    : secureStore_(std::move(secureStore)),
      enclave_(std::move(enclave)),
      logger_(Log::logger("Authentication")) {
  if (!enclave_) throw std::invalid_argument("a session store needs the Secure Enclave");
}

std::string SessionStore::fenceTag(const Session& session) {
  const SHA256Digest digest = sha256(session.sessionKey().backing().bytes);
  return base64Encode(digest) + "." +
         fixedWithFraction(session.renewedAt().timeIntervalSince1970());
}

asio::awaitable<void> SessionStore::save(Session session) {
  const Bytes envelope = encodeEnvelope(session);
  const std::string tag = fenceTag(session);
  co_await secureStore_->write(envelope, envelopeKey, tag);
}

asio::awaitable<SessionLoad> SessionStore::load() {
  std::optional<Bytes> bytes;
  std::optional<Envelope> envelope;
  std::exception_ptr failure;
  try {
    bytes = co_await secureStore_->read(envelopeKey);
    if (bytes) envelope = decodeEnvelope(*bytes, enclave_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logger_.error("session read failed: {}", {pub(errorTypeName(failure))});
    co_return SessionLoad::unreadable();
  }
  if (!envelope) co_return SessionLoad::absent();
  if (!envelope->sessionKey) {
    logger_.notice("stored session carries no Session Key — treating as absent");
    co_return SessionLoad::absent();
  }
  co_return SessionLoad::present(Session(
      std::move(envelope->accessToken), std::move(envelope->refreshToken), envelope->expiresAt,
      std::move(envelope->subject), std::move(*envelope->sessionKey), envelope->renewedAt));
}

asio::awaitable<void> SessionStore::clear() {
  co_await secureStore_->remove(envelopeKey);
}

asio::awaitable<void> SessionStore::saveRenewal(Session renewed) {
  const SessionLoad load = co_await this->load();
  if (load.kind() != SessionLoad::Case::present) co_return;
  const Session& stored = *load.session();
  if (!renewed.isRenewal(stored)) co_return;

  const Bytes envelope = encodeEnvelope(renewed);
  // An envelope written without "renewedAt" carries no tag of this form, so
  // its replacement cannot be fenced and accepts any tag.
  std::optional<std::string> expected;
  if (stored.renewedAt() != Date::distantPast()) expected = fenceTag(stored);
  const std::string newTag = fenceTag(renewed);
  std::optional<std::string_view> ifTagged;
  if (expected) ifTagged = *expected;
  // Refused when the app replaced or renewed the session since it was read.
  (void)co_await secureStore_->replace(envelope, envelopeKey, ifTagged, newTag);
}

}  // namespace kavori
