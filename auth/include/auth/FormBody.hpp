#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/Bytes.hpp"

namespace kavori {

// The (name, value) fields of a form, in the order they are sent.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// The "application/x-www-form-urlencoded" body of every form sent to the
// token endpoint.
struct FormBody {
  // "name=value" pieces joined by "&", in the given order. Names go as they
  // are. In values, letters, marks and numbers of any script and "-", ".",
  // "_", "*" stay as their UTF-8 bytes; every other byte is written "%XX"
  // (so a space is "%20", never "+"). No fields give no bytes.
  static Bytes encoded(const FormFields& fields);
};

}  // namespace kavori
