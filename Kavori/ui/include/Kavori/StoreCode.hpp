#pragma once

#include <QImage>
#include <QSize>

#include <optional>
#include <string_view>
#include <vector>

namespace kavori {

// The scannable code of a store page: its squares, with a quiet zone of
// four squares around them.
class StoreCode {
 public:
  static constexpr int quietZone = 4;

  // Nothing when the address cannot be encoded.
  static std::optional<StoreCode> encode(std::string_view address);

  // Squares along each side, the quiet zone included.
  int size() const { return size_; }
  // Whether the square at `x`, `y` (from the top left, quiet zone included)
  // is dark.
  bool dark(int x, int y) const;

  // Dark squares on white filling `pixels`, each enlarged without blending
  // so that the code stays sharp at any size: every square's edges lie on
  // whole pixels.
  QImage image(QSize pixels) const;

 private:
  StoreCode(int size, std::vector<bool> squares) : size_(size), squares_(std::move(squares)) {}

  int size_ = 0;
  std::vector<bool> squares_;
};

}  // namespace kavori
