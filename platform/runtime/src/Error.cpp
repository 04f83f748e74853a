#include "platform/Error.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace kavori {

std::string shortTypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  const std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // The last component outside any brackets, so that namespaces, enclosing
  // classes (also templates: "Outer<int>::Inner") and enclosing functions
  // ("f(std::vector<int>)::Local") go, then without its template arguments.
  std::size_t depth = 0;
  std::size_t begin = 0;
  std::size_t end = name.size();
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '<' || c == '(' || c == '[' || c == '{') {
      if (depth == 0 && c == '<' && end == name.size()) end = i;
      ++depth;
    } else if ((c == '>' || c == ')' || c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      begin = i + 2;
      end = name.size();
      ++i;
    }
  }
  return name.substr(begin, end - begin);
}

std::string errorTypeName(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->typeName();
  return shortTypeName(typeid(error));
}

std::string errorTypeName(const std::exception_ptr& error) {
  if (!error) return "unknown";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorTypeName(e);
  } catch (...) {
    return "unknown";
  }
}

std::string errorDescription(const std::exception_ptr& error) {
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return e.description();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "";
  }
}

std::string Error::typeName() const {
  return shortTypeName(typeid(*this));
}

std::string Error::description() const {
  std::string text = typeName();
  if (auto c = errorCase()) text += "." + c->name;
  if (auto o = errorObject()) text += " (" + o->domain + " " + std::to_string(o->code) + ")";
  return text;
}

const char* Error::what() const noexcept {
  return what_.get(*this);
}

Error::WhatText& Error::WhatText::operator=(const WhatText&) noexcept {
  // The assigned error may describe itself differently: build again.
  delete text_.exchange(nullptr);
  return *this;
}

Error::WhatText::~WhatText() {
  delete text_.load();
}

const char* Error::WhatText::get(const Error& error) const noexcept {
  if (const std::string* built = text_.load(std::memory_order_acquire)) return built->c_str();
  try {
    auto text = std::make_unique<const std::string>(error.description());
    const std::string* expected = nullptr;
    // Two first callers may both build it; the first to publish wins and the
    // other's copy goes, so every caller sees one text.
    if (text_.compare_exchange_strong(expected, text.get(), std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
      return text.release()->c_str();
    }
    return expected->c_str();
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
