#include "platform/DecodingError.hpp"

namespace kavori {

std::string_view DecodingError::caseName(DecodingErrorCase c) {
  switch (c) {
    case DecodingErrorCase::typeMismatch:
      return "typeMismatch";
    case DecodingErrorCase::valueNotFound:
      return "valueNotFound";
    case DecodingErrorCase::keyNotFound:
      return "keyNotFound";
    case DecodingErrorCase::dataCorrupted:
      return "dataCorrupted";
  }
  return "dataCorrupted";
}

std::string DecodingError::description() const {
  std::string text = Error::description();
  if (!subject_.empty()) text += "(" + subject_ + ")";
  if (!codingPath_.empty()) {
    text += " at ";
    for (std::size_t i = 0; i < codingPath_.size(); ++i) {
      if (i > 0) text += '.';
      text += codingPath_[i];
    }
  }
  return text + ": " + debugDescription_;
}

}  // namespace kavori
