#include "Kavori/StoreCode.hpp"

#include <qrencode.h>

#include <QPainter>

#include <cmath>
#include <memory>
#include <string>

namespace kavori {

std::optional<StoreCode> StoreCode::encode(std::string_view address) {
  if (address.empty()) return std::nullopt;
  const std::string text(address);
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code) return std::nullopt;
  const int width = code->width;
  const int size = width + 2 * quietZone;
  std::vector<bool> squares(static_cast<std::size_t>(size) * size, false);
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      // The low bit of each byte is the square's colour: 1 is dark.
      squares[static_cast<std::size_t>(y + quietZone) * size + x + quietZone] =
          code->data[y * width + x] & 1;
    }
  }
  return StoreCode(size, std::move(squares));
}

bool StoreCode::dark(int x, int y) const {
  if (x < 0 || y < 0 || x >= size_ || y >= size_) return false;
  return squares_[static_cast<std::size_t>(y) * size_ + x];
}

QImage StoreCode::image(QSize pixels) const {
  if (pixels.isEmpty() || size_ == 0) return {};
  QImage image(pixels, QImage::Format_RGB32);
  image.fill(Qt::white);
  // Each square's edges on whole pixels: squares differ by a pixel at most,
  // and no pixel is part dark.
  const auto edge = [this](int square, int length) {
    return static_cast<int>(std::lround(static_cast<double>(square) * length / size_));
  };
  QPainter painter(&image);
  for (int y = 0; y < size_; ++y) {
    const int top = edge(y, pixels.height());
    const int bottom = edge(y + 1, pixels.height());
    for (int x = 0; x < size_; ++x) {
      if (!dark(x, y)) continue;
      const int left = edge(x, pixels.width());
      painter.fillRect(left, top, edge(x + 1, pixels.width()) - left, bottom - top, Qt::black);
    }
  }
  return image;
}

}  // namespace kavori
