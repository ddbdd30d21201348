#pragma once
// Reads an image file with Pillow (Debian's python3-pil) as an independent oracle.
#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace glemu::test {

struct PilImage {
  bool ok = false;
  std::string format;  // "BMP", "GIF", ...
  std::string mode;    // "P", "RGB", "1", ...
  int width = 0;
  int height = 0;
  std::vector<std::array<int, 3>> rgb;  // row-major, top row first
};

inline PilImage ReadWithPil(const std::string& path) {
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]); im.load()\n"
      "print(im.format, im.mode, im.width, im.height)\n"
      "px = im.convert('RGB').tobytes()\n"
      "sys.stdout.write(px.hex())\n";
  const std::string command = "/usr/bin/python3 -c \"" + [&] {
    std::string escaped;
    for (char c : script) {
      if (c == '"' || c == '\\' || c == '$' || c == '`') {
        escaped.push_back('\\');
      }
      escaped.push_back(c);
    }
    return escaped;
  }() + "\" '" + path + "' 2>/dev/null";
  PilImage image;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) {
    return image;
  }
  std::string out;
  std::array<char, 65536> chunk{};
  while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) {
    out.append(chunk.data(), n);
  }
  std::istringstream in(out);
  in >> image.format >> image.mode >> image.width >> image.height;
  std::string hex;
  in >> hex;
  if (!in.fail() || in.eof()) {
    for (std::size_t i = 0; i + 6 <= hex.size(); i += 6) {
      image.rgb.push_back({std::stoi(hex.substr(i, 2), nullptr, 16),
                           std::stoi(hex.substr(i + 2, 2), nullptr, 16),
                           std::stoi(hex.substr(i + 4, 2), nullptr, 16)});
    }
  }
  image.ok = !image.format.empty() &&
             image.rgb.size() == static_cast<std::size_t>(image.width) * image.height;
  return image;
}

}  // namespace glemu::test
