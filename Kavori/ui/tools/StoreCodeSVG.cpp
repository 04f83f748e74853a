// Writes the scannable code of a store address as an SVG: dark squares on
// white, a quiet zone of four squares around them, one unit per square, so
// that the image enlarged without interpolation stays sharp.
//   store-code-svg <address> <output.svg>
#include <qrencode.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: store-code-svg <address> <output.svg>\n");
    return 2;
  }
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(argv[1], 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code) {
    std::perror("store-code-svg: the address cannot be encoded");
    return 1;
  }
  constexpr int quiet = 4;
  const int width = code->width;
  const int size = width + 2 * quiet;
  std::string squares;
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      // The low bit of each byte is the square's colour: 1 is dark.
      if (code->data[y * width + x] & 1)
        squares += "M" + std::to_string(x + quiet) + "," + std::to_string(y + quiet) + "h1v1h-1z";
    }
  }
  std::ofstream out(argv[2], std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<!-- " << argv[1] << " -->\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << size << "\" height=\"" << size
      << "\" viewBox=\"0 0 " << size << " " << size << "\" shape-rendering=\"crispEdges\">\n"
      << "  <rect width=\"" << size << "\" height=\"" << size << "\" fill=\"#fff\"/>\n"
      << "  <path fill=\"#000\" d=\"" << squares << "\"/>\n"
      << "</svg>\n";
  out.close();
  if (!out) {
    std::perror("store-code-svg: the image cannot be written");
    return 1;
  }
  return 0;
}
