/*
 * Runs a short Python script through the shell and turns its text output into a plain struct.
 * ReadWithPil hands the script over in an environment variable and the picture's path as an
 * argument, gathers both output streams in a sibling file and deletes that file once read. The
 * hexadecimal dump then becomes one array entry per pixel. Callers look at ok first: on a failure
 * it stays false and error holds the output.
 */
#pragma once
// Reads an image file with Debian's Pillow (an independent reader) and returns what it saw.
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace glemu::test {

struct PilImage {
  bool ok = false;
  std::string format;  // "BMP", "GIF", "PNG", ...
  int width = 0;
  int height = 0;
  std::string mode;      // as Pillow opened it ("P", "1", "L", "RGB", ...)
  int palette_size = 0;  // entries of the palette Pillow holds, 0 without one
  std::vector<std::array<std::uint8_t, 3>> rgb;  // red, green, blue, rows top first
  std::string error;

  std::array<std::uint8_t, 3> At(int x, int y) const {
    // Rows follow one another without padding: in a picture 5 wide, pixel (2, 3) is entry 3 * 5 +
    // 2 = 17. x and y must lie inside the picture.
    return rgb[static_cast<std::size_t>(y) * width + x];
  }
};

inline PilImage ReadWithPil(const std::string& path) {
  static constexpr char kScript[] =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im.load()\n"
      "pal = im.getpalette() if im.mode == 'P' else None\n"
      "n = len(pal) // 3 if pal else 0\n"
      "print(im.size[0], im.size[1], im.mode, n, im.format)\n"
      "rgb = im.convert('RGB')\n"
      "print(rgb.tobytes().hex())\n";
  const std::string out_path = path + ".pil.txt";
  const std::string command =
      "/usr/bin/python3 -c \"$GLEMU_PIL_SCRIPT\" '" + path + "' > '" + out_path + "' 2>&1";
  ::setenv("GLEMU_PIL_SCRIPT", kScript, 1);
  PilImage image;
  const int status = std::system(command.c_str());
  std::ifstream in(out_path);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(out_path);
  if (status != 0) {
    image.error = text.str();
    return image;
  }
  std::string hex;
  text >> image.width >> image.height >> image.mode >> image.palette_size >> image.format >> hex;
  // Three channels of two hex digits make 6 characters per pixel, so a 2 x 2 picture needs 24.
  if (hex.size() != static_cast<std::size_t>(image.width) * image.height * 6) {
    image.error = "unexpected pixel data: " + text.str();
    return image;
  }
  for (std::size_t i = 0; i < hex.size(); i += 6) {
    std::array<std::uint8_t, 3> px{};
    for (int c = 0; c < 3; ++c) {
      px[c] = static_cast<std::uint8_t>(std::stoi(hex.substr(i + 2 * c, 2), nullptr, 16));
    }
    image.rgb.push_back(px);
  }
  image.ok = true;
  return image;
}

}  // namespace glemu::test
