#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

namespace kavori {

class Error;

// What the platform's reflection would show of an error enumeration's case.
// Errors model their cases explicitly, so failure names need no reflection.
struct ErrorCase {
  // A case without associated values.
  struct None {};
  // The case's (unwrapped) associated value is itself an error: its full
  // failure name follows the case name. A null error stands for an empty
  // optional error: the case name then stands alone.
  struct Nested {
    std::exception_ptr error;
  };
  // The associated value is a plain value that is no error: its own case path
  // (for a plain enumeration, its case name; for anything else, nothing).
  struct Plain {
    std::vector<std::string> path;
  };

  std::string name;
  std::variant<None, Nested, Plain> payload = None{};
};

// An error in the platform's error-object form.
struct ErrorObject {
  std::string domain;
  std::int64_t code = 0;
};

// The common base of every error this system throws. It carries what
// diagnostics need to name a failure: the type name, the enumeration case (if
// the error is an enumeration) and the error-object form (platform errors).
class Error : public std::exception {
 public:
  // The type's name without namespaces; by default the demangled dynamic type.
  virtual std::string typeName() const;
  // The case of an error enumeration; nothing for an error that is a structure.
  virtual std::optional<ErrorCase> errorCase() const { return std::nullopt; }
  // The error-object form (domain and code), for platform errors.
  virtual std::optional<ErrorObject> errorObject() const { return std::nullopt; }
  // A case without associated values whose type gives its own description is
  // named by its type alone.
  virtual bool describesItself() const { return false; }

  // Human-readable text, for private log arguments and messages. what() is
  // description(), built on its first call and kept: threads may share one
  // exception, and every pointer it hands out lives as long as the error.
  const char* what() const noexcept override;
  virtual std::string description() const;

 private:
  // The text what() hands out. It cannot be built in the constructor
  // (description() is virtual), so the first call builds it and publishes it
  // once; a copy of the error builds its own.
  class WhatText {
   public:
    WhatText() = default;
    WhatText(const WhatText&) noexcept {}
    WhatText& operator=(const WhatText&) noexcept;
    ~WhatText();

    const char* get(const Error& error) const noexcept;

   private:
    mutable std::atomic<const std::string*> text_ = nullptr;
  };

  WhatText what_;
};

// Demangled name of a dynamic type without namespaces or template arguments.
std::string shortTypeName(const std::type_info& type);

// The name of an error's type, for public log arguments (never its text):
// a kavori::Error's typeName(), else the short name of its dynamic type,
// "unknown" for something that is not an exception.
std::string errorTypeName(const std::exception& error);
std::string errorTypeName(const std::exception_ptr& error);
// The error's text, for private log arguments.
std::string errorDescription(const std::exception_ptr& error);

// The marker interfaces by which error types classify their failures.
class PersonCancellable {
 public:
  virtual ~PersonCancellable() = default;
  virtual bool isPersonCancellation() const = 0;
};

class Refusal {
 public:
  virtual ~Refusal() = default;
  virtual bool isRefusal() const = 0;
};

class NamedFailure {
 public:
  virtual ~NamedFailure() = default;
  virtual std::vector<std::string> failureNameParts() const = 0;
};

class SessionEndFailure {
 public:
  virtual ~SessionEndFailure() = default;
  virtual bool isSessionEndFailure() const = 0;
};

class SystemicFailure {
 public:
  virtual ~SystemicFailure() = default;
  virtual bool isSystemicFailure() const = 0;
};

// A small base for error enumerations: a case code with its name and an
// optional payload. Derived types give the case names.
//
//   class SecureStoreError : public CaseError<SecureStoreError, SecureStoreErrorCase> {...};
template <class Derived, class Case>
class CaseError : public Error {
 public:
  using CaseType = Case;

  Case kind() const { return case_; }
  std::optional<ErrorCase> errorCase() const override {
    return ErrorCase{std::string(Derived::caseName(case_)), payload_};
  }

 protected:
  explicit CaseError(Case c,
                     std::variant<ErrorCase::None, ErrorCase::Nested, ErrorCase::Plain> payload =
                         ErrorCase::None{})
      : case_(c), payload_(std::move(payload)) {}

 private:
  Case case_;
  std::variant<ErrorCase::None, ErrorCase::Nested, ErrorCase::Plain> payload_;
};

// The platform's task-cancellation error: the surrounding task was cancelled.
class CancellationError final : public Error {
 public:
  std::string typeName() const override { return "CancellationError"; }
  std::string description() const override { return "The task was cancelled."; }
};

// A URL-loading failure, in the URL error domain's vocabulary.
class URLError final : public Error {
 public:
  static constexpr const char* domain = "NSURLErrorDomain";
  enum Code : std::int64_t {
    unknown = -1,
    cancelled = -999,
    badURL = -1000,
    timedOut = -1001,
    unsupportedURL = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    dnsLookupFailed = -1006,
    httpTooManyRedirects = -1007,
    resourceUnavailable = -1008,
    notConnectedToInternet = -1009,
    badServerResponse = -1011,
    userCancelledAuthentication = -1012,
    cannotDecodeRawData = -1015,
    cannotParseResponse = -1017,
    dataLengthExceedsMaximum = -1103,
    secureConnectionFailed = -1200,
    serverCertificateHasBadDate = -1201,
    serverCertificateUntrusted = -1202,
    serverCertificateHasUnknownRoot = -1203,
    serverCertificateNotYetValid = -1204,
    clientCertificateRejected = -1205,
    clientCertificateRequired = -1206,
    cannotLoadFromNetwork = -2000,
  };

  explicit URLError(std::int64_t code, std::string detail = {})
      : code_(code), detail_(std::move(detail)) {}

  std::int64_t code() const { return code_; }
  std::string typeName() const override { return "URLError"; }
  std::optional<ErrorObject> errorObject() const override { return ErrorObject{domain, code_}; }
  std::string description() const override;

 private:
  std::int64_t code_;
  std::string detail_;
};

// A platform error in its error-object form, for failures of platform services
// that have no richer type (an error object of a given domain and code).
class PlatformError : public Error {
 public:
  PlatformError(std::string domain, std::int64_t code, std::string detail = {})
      : object_{std::move(domain), code}, detail_(std::move(detail)) {}
  std::string typeName() const override { return "NSError"; }
  std::optional<ErrorObject> errorObject() const override { return object_; }
  std::string description() const override;

 private:
  ErrorObject object_;
  std::string detail_;
};

}  // namespace kavori
