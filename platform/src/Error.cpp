#include "platform/Error.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace kavori {

std::string shortTypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Drop template arguments, then namespaces and enclosing classes.
  if (const auto angle = name.find('<'); angle != std::string::npos) name.resize(angle);
  if (const auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
  return name;
}

std::string Error::typeName() const { return shortTypeName(typeid(*this)); }

std::string Error::description() const {
  std::string text = typeName();
  if (auto c = errorCase()) text += "." + c->name;
  if (auto o = errorObject()) text += " (" + o->domain + " " + std::to_string(o->code) + ")";
  return text;
}

const char* Error::what() const noexcept {
  try {
    whatCache_ = description();
    return whatCache_.c_str();
  } catch (...) {
    return "kavori::Error";
  }
}

std::string URLError::description() const {
  std::string text = "URL error " + std::to_string(code_);
  if (!detail_.empty()) text += ": " + detail_;
  return text;
}

std::string PlatformError::description() const {
  std::string text = object_.domain + " " + std::to_string(object_.code);
  if (!detail_.empty()) text += ": " + detail_;
  return text;
}

}  // namespace kavori
