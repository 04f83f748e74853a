#pragma once

#include <QPixmap>

namespace kavori {

// The product's mark as the sheet shows it in its icon place: the app's
// "Logo" in white on a tile of the brand colour, `size` points square,
// drawn for `devicePixelRatio`.
QPixmap productMark(int size, qreal devicePixelRatio);

}  // namespace kavori
