#include "Kavori/ASAuthorizationError.hpp"

#include <string_view>

namespace kavori::ASAuthorizationError {

bool isCancel(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& failure) {
    const auto object = failure.errorObject();
    return object && object->domain == std::string_view(domain) && object->code == canceled;
  } catch (...) {
    return false;
  }
}

}  // namespace kavori::ASAuthorizationError
