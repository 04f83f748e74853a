/*
 * Checks the name that FailureCase derives from an error, with a table row for each rule. The
 * small classes at the top supply the sources of a name: parts given by the error itself, a type
 * name with a case path, an error object's domain and code, or the type name alone. The table
 * follows the precedence of these sources, and some classes fit two of them to show which one
 * wins. Rows are named through an exception_ptr and, where possible, again through a caught
 * reference, and both names must agree.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "AppFoundation/FailureCase.hpp"
#include "TestErrors.hpp"
#include "platform/Error.hpp"

namespace kavori {
namespace {

using Payload = std::variant<ErrorCase::None, ErrorCase::Nested, ErrorCase::Plain>;

enum class ECase { c, withDash, unicode };

// An error enumeration; its cases take whatever payload a row needs.
class E final : public CaseError<E, ECase> {
 public:
  // The payload decides how the name goes on after E.c. None adds nothing, Nested appends the name
  // of the inner error, as in E.c.F.d, and Plain appends its own path, so q and z(1) give E.c.q.z.
  explicit E(ECase c, Payload payload = ErrorCase::None{}) : CaseError(c, std::move(payload)) {}
  static std::string_view caseName(ECase c) {
    switch (c) {
      case ECase::c:
        return "c";
      case ECase::withDash:
        // The dash ends the usable part, so the expected name is E.with.
        return "with-dash(x)";
      case ECase::unicode:
        return "größe";
    }
    // Reached only for a value outside the enumeration. With no default label, compilers can warn
    // when a new enumerator is not handled.
    return {};
  }
};

enum class FCase { d };

class F final : public CaseError<F, FCase> {
 public:
  F() : CaseError(FCase::d) {}
  static std::string_view caseName(FCase) { return "d"; }
};

// An enumeration with its own description.
class Described final : public CaseError<Described, ECase> {
 public:
  explicit Described(Payload payload = ErrorCase::None{})
      : CaseError(ECase::c, std::move(payload)) {}
  static std::string_view caseName(ECase) { return "c"; }
  // Without a payload the expected name is the type alone, Described. With a nested error the case
  // path comes back: Described.c.F.d.
  bool describesItself() const override { return true; }
};

// An enumeration that also has an error-object form.
class CaseWithObject final : public CaseError<CaseWithObject, ECase> {
 public:
  CaseWithObject() : CaseError(ECase::c) {}
  static std::string_view caseName(ECase) { return "c"; }
  // Present but not expected in the name: the case path wins and gives CaseWithObject.c.
  std::optional<ErrorObject> errorObject() const override {
    return ErrorObject{URLError::domain, -1001};
  }
};

// An enumeration that also names itself.
class NamedCase final : public CaseError<NamedCase, ECase>, public NamedFailure {
 public:
  NamedCase() : CaseError(ECase::c) {}
  static std::string_view caseName(ECase) { return "c"; }
  // These parts win over the case path, which would have given NamedCase.c.
  std::vector<std::string> failureNameParts() const override { return {"named", "first"}; }
};

class StructError final : public Error {};

// A structure with its own error-object form in a domain of its own.
class StatusError final : public Error {
 public:
  // This domain has no short name, so the type name takes its place and the code stays:
  // StatusError.-5. A PlatformError with an unknown domain gives NSError instead.
  std::optional<ErrorObject> errorObject() const override {
    return ErrorObject{"com.example.store", -5};
  }
};

template <class T>
class GenericError final : public Error {};

template <class T>
struct Outer {
  // The name should be Inner alone, without the enclosing template or its argument.
  class Inner final : public Error {};
};

class TypeNamed final : public Error {
 public:
  // Lets a row feed any text to the cutting rule, including what no C++ type could be called, such
  // as a dash or broken UTF-8.
  explicit TypeNamed(std::string name) : name_(std::move(name)) {}
  std::string typeName() const override { return name_; }

 private:
  std::string name_;
};

// The parameter is there for its type: a local class's full name can include the signature of its
// function, template arguments and all, and the expected name is still just LocalError.
std::exception_ptr localError(const std::vector<int>&) {
  class LocalError final : public Error {};
  return std::make_exception_ptr(LocalError());
}

// T is deduced as the concrete type, which keeps the thrown object whole. Passing the error as a
// base type would slice it and lose its name.
template <class T>
std::exception_ptr ptr(T error) {
  return std::make_exception_ptr(std::move(error));
}

struct NameCase {
  std::string rule;
  std::exception_ptr error;
  std::string name;
};

// Built on the first call and kept for the whole run, so the returned reference stays valid.
const std::vector<NameCase>& nameCases() {
  // A self-given part that breaks the rules is replaced, not dropped, and its neighbours stay:
  // status, 503 and "has space" give status.503.unreportable. A part of 64 characters passes and
  // one of 65 does not. Type and case names are cut instead at the first unfit character, and
  // there letters outside ASCII are allowed, so größe survives as a case name but not as a part.
  static const std::vector<NameCase> cases{
      // Self-naming failures: each part checked on its own.
      {"named parts", ptr(NamedTestFailure({"status", "503", "has space"})),
       "status.503.unreportable"},
      {"named part of 64", ptr(NamedTestFailure({std::string(64, 'a')})), std::string(64, 'a')},
      {"named part of 65", ptr(NamedTestFailure({std::string(65, 'a'), "x"})), "unreportable.x"},
      {"named empty part", ptr(NamedTestFailure({"", "ok_1"})), "unreportable.ok_1"},
      {"named non-ASCII part", ptr(NamedTestFailure({"größe"})), "unreportable"},
      {"named dotted part", ptr(NamedTestFailure({"a.b"})), "unreportable"},
      {"named without parts", ptr(NamedTestFailure({})), ""},
      {"named before case path", ptr(NamedCase()), "named.first"},
      // Enumerations: type name and case path.
      {"plain case", ptr(E(ECase::c)), "E.c"},
      {"payload that is no enumeration", ptr(E(ECase::c, ErrorCase::Plain{})), "E.c"},
      {"nested error", ptr(E(ECase::c, ErrorCase::Nested{ptr(F())})), "E.c.F.d"},
      {"nested plain enumeration", ptr(E(ECase::c, ErrorCase::Plain{{"q"}})), "E.c.q"},
      {"nested plain enumeration path", ptr(E(ECase::c, ErrorCase::Plain{{"q", "z(1)"}})),
       "E.c.q.z"},
      {"empty optional error", ptr(E(ECase::c, ErrorCase::Nested{nullptr})), "E.c"},
      {"nested platform error", ptr(E(ECase::c, ErrorCase::Nested{ptr(URLError(-1001))})),
       "E.c.NSURLErrorDomain.-1001"},
      {"nested named failure",
       ptr(E(ECase::c, ErrorCase::Nested{ptr(NamedTestFailure({"s", "a b"}))})),
       "E.c.s.unreportable"},
      {"nested foreign exception",
       ptr(E(ECase::c, ErrorCase::Nested{ptr(std::runtime_error("x"))})), "E.c.runtime_error"},
      {"nested twice",
       ptr(E(ECase::c, ErrorCase::Nested{ptr(E(ECase::c, ErrorCase::Nested{ptr(F())}))})),
       "E.c.E.c.F.d"},
      {"case that describes itself", ptr(Described()), "Described"},
      {"payload case that describes itself", ptr(Described(ErrorCase::Nested{ptr(F())})),
       "Described.c.F.d"},
      {"case name cut", ptr(E(ECase::withDash)), "E.with"},
      {"case name in Unicode letters", ptr(E(ECase::unicode)), "E.größe"},
      {"case path before error object", ptr(CaseWithObject()), "CaseWithObject.c"},
      // Error objects: short domain name and code.
      {"URL error", ptr(URLError(-1001)), "NSURLErrorDomain.-1001"},
      {"local authentication", ptr(PlatformError("com.apple.LocalAuthentication", -2)),
       "LAError.-2"},
      {"CFNetwork", ptr(PlatformError("kCFErrorDomainCFNetwork", 310)), "CFNetwork.310"},
      {"authorization",
       ptr(PlatformError("com.apple.AuthenticationServices.AuthorizationError", 1001)),
       "ASAuthorizationError.1001"},
      {"device check", ptr(PlatformError("com.apple.devicecheck.error", 2)), "DCError.2"},
      {"NFC", ptr(PlatformError("NFCError", 200)), "NFCError.200"},
      {"OS status", ptr(PlatformError("NSOSStatusErrorDomain", -25300)),
       "NSOSStatusErrorDomain.-25300"},
      {"POSIX", ptr(PlatformError("NSPOSIXErrorDomain", 13)), "NSPOSIXErrorDomain.13"},
      {"Cocoa", ptr(PlatformError("NSCocoaErrorDomain", 4)), "NSCocoaErrorDomain.4"},
      {"domain outside the table", ptr(PlatformError("com.example.private detail", 7)),
       "NSError.7"},
      {"domain lookup is case-sensitive", ptr(PlatformError("nsurlerrordomain", 1)), "NSError.1"},
      {"own error object, unknown domain", ptr(StatusError()), "StatusError.-5"},
      // Everything else: the type name alone, cut.
      {"structure", ptr(StructError()), "StructError"},
      {"task cancellation", ptr(CancellationError()), "CancellationError"},
      {"foreign exception", ptr(std::runtime_error("secret detail")), "runtime_error"},
      {"generic type", ptr(GenericError<std::vector<int>>()), "GenericError"},
      {"type nested in a generic type", ptr(Outer<int>::Inner()), "Inner"},
      {"type local to a function", localError({}), "LocalError"},
      {"type name cut", ptr(TypeNamed("Weird-Name")), "Weird"},
      {"type name in Unicode letters and digits", ptr(TypeNamed("Größe٣_€x")), "Größe٣_"},
      {"combining mark stays with its letter", ptr(TypeNamed("Cafe\u0301 x")), "Cafe\u0301"},
      {"leading combining mark", ptr(TypeNamed("\u0301x")), ""},
      {"invalid UTF-8", ptr(TypeNamed("ab\xff")), "ab"},
      {"not an exception", ptr(42), "int"},
  };
  return cases;
}

TEST(FailureCaseTest, NamesEveryKindOfFailure) {
  for (const auto& row : nameCases()) {
    EXPECT_EQ(FailureCase(row.error).name(), row.name) << row.rule;
    // The same name through a reference to the error.
    try {
      // The int row is no std::exception, so it ends in the empty handler below and is checked
      // through the pointer only.
      std::rethrow_exception(row.error);
    } catch (const std::exception& error) {
      // The static type here is just std::exception, so the name has to come from the dynamic
      // type.
      EXPECT_EQ(FailureCase(error).name(), row.name) << row.rule << " (by reference)";
    } catch (...) {
    }
  }
}

TEST(FailureCaseTest, NoErrorNamesNothing) {
  // A null pointer holds nothing to rethrow, and std::rethrow_exception has undefined behaviour on
  // it, so this input needs handling of its own.
  EXPECT_EQ(FailureCase(std::exception_ptr()).name(), "");
}

}  // namespace
}  // namespace kavori
