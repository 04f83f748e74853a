#include "AppFoundation/FailureCase.hpp"

#include <cxxabi.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Error.hpp"

namespace kavori {
namespace {

using namespace std::string_view_literals;

// Error domains whose names may leave the Mac, with the short name reports use.
// Any other domain could carry free text, so it is never part of a name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> domainTable{{
    {"NSURLErrorDomain"sv, "NSURLErrorDomain"sv},
    {"NSCocoaErrorDomain"sv, "NSCocoaErrorDomain"sv},
    {"NSPOSIXErrorDomain"sv, "NSPOSIXErrorDomain"sv},
    {"NSOSStatusErrorDomain"sv, "NSOSStatusErrorDomain"sv},
    {"kCFErrorDomainCFNetwork"sv, "CFNetwork"sv},
    {"com.apple.LocalAuthentication"sv, "LAError"sv},
    {"com.apple.AuthenticationServices.AuthorizationError"sv, "ASAuthorizationError"sv},
    {"com.apple.devicecheck.error"sv, "DCError"sv},
    {"NFCError"sv, "NFCError"sv},
    // The OpenID Connect client library's general, authorization-response and
    // token-response domains.
    {"org.openid.appauth.general"sv, "OIDErrorCode"sv},
    {"org.openid.appauth.oauth_authorization"sv, "OIDErrorCodeOAuthAuthorization"sv},
    {"org.openid.appauth.oauth_token"sv, "OIDErrorCodeOAuthToken"sv},
}};

std::optional<std::string_view> shortDomainName(std::string_view domain) {
  for (const auto& [known, shortName] : domainTable) {
    if (known == domain) return shortName;
  }
  return std::nullopt;
}

// The text up to its first character that is neither a letter nor a digit (in
// the Unicode sense) nor "_". Combining marks stay with the letter they follow,
// as they form one character with it.
std::string cut(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t end = 0;
  while (end < length) {
    std::int32_t next = end;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    if (c < 0) break;
    const bool isMark = (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
    if (!(c == '_' || u_isalnum(c) || (end > 0 && isMark))) break;
    end = next;
  }
  return std::string(text.substr(0, static_cast<std::size_t>(end)));
}

// A part a failure gives itself, taken only when it is 1 to 64 characters of
// [A-Za-z0-9_].
bool isReportablePart(std::string_view part) {
  if (part.empty() || part.size() > 64) return false;
  for (const char c : part) {
    const bool allowed =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!allowed) return false;
  }
  return true;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string name;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) name += '.';
    name += parts[i];
  }
  return name;
}

std::string nameOf(const std::exception& error);

std::string nameOf(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return nameOf(e);
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type ? cut(shortTypeName(*type)) : std::string();
  }
}

// The case path of an error enumeration's case.
std::vector<std::string> casePath(const ErrorCase& errorCase, bool describesItself) {
  std::vector<std::string> path;
  std::visit(
      [&](const auto& payload) {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, ErrorCase::None>) {
          // A case that prints itself in its own words names nothing.
          if (!describesItself) path.push_back(cut(errorCase.name));
        } else if constexpr (std::is_same_v<Payload, ErrorCase::Nested>) {
          path.push_back(cut(errorCase.name));
          // An empty optional error adds nothing after the case name.
          if (payload.error) path.push_back(nameOf(payload.error));
        } else {
          path.push_back(cut(errorCase.name));
          for (const auto& element : payload.path) path.push_back(cut(element));
        }
      },
      errorCase.payload);
  return path;
}

std::string nameOf(const std::exception& error) {
  if (const auto* named = dynamic_cast<const NamedFailure*>(&error)) {
    std::vector<std::string> parts = named->failureNameParts();
    for (auto& part : parts) {
      if (!isReportablePart(part)) part = "unreportable";
    }
    return joined(parts);
  }
  const auto* ours = dynamic_cast<const Error*>(&error);
  std::string type = cut(ours ? ours->typeName() : shortTypeName(typeid(error)));
  if (!ours) return type;
  // An enumeration is named by its case even when it also has an error-object
  // form.
  if (const auto errorCase = ours->errorCase()) {
    std::vector<std::string> parts{std::move(type)};
    for (auto& element : casePath(*errorCase, ours->describesItself())) {
      parts.push_back(std::move(element));
    }
    return joined(parts);
  }
  if (const auto object = ours->errorObject()) {
    const auto shortName = shortDomainName(object->domain);
    return (shortName ? std::string(*shortName) : type) + "." + std::to_string(object->code);
  }
  return type;
}

}  // namespace

FailureCase::FailureCase(const std::exception& error) : name_(nameOf(error)) {}

FailureCase::FailureCase(const std::exception_ptr& error) : name_(nameOf(error)) {}

}  // namespace kavori
