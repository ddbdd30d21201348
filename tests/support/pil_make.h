#pragma once
// Makes picture files with Debian's Pillow at test time: a red picture with a blue square in
// its top left corner (or, noisy, random pixels that compress badly), in the format and mode
// asked for.
#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace glemu::test {

// format: a Pillow format name ("GIF", "JPEG", "PNG", "BMP", "TIFF"); options: the keyword
// arguments of Image.save as a Python dict literal ("{'progressive': True}"). True on success.
inline bool MakeWithPil(const std::string& path, const std::string& format, int width, int height,
                        const std::string& options = "{}", const std::string& mode = "RGB",
                        bool noisy = false) {
  static constexpr char kScript[] =
      "import ast, random, sys\n"
      "from PIL import Image\n"
      "path, fmt, w, h, opts, mode, noisy = sys.argv[1:8]\n"
      "w, h = int(w), int(h)\n"
      "im = Image.new('RGB', (w, h), (200, 30, 30))\n"
      "im.paste((20, 40, 220), (0, 0, max(1, w // 3), max(1, h // 3)))\n"
      "if noisy == '1':\n"
      "    im = Image.frombytes('RGB', (w, h), random.Random(7).randbytes(w * h * 3))\n"
      "if mode != 'RGB':\n"
      "    im = im.convert(mode)\n"
      "im.save(path, fmt, **ast.literal_eval(opts))\n";
  ::setenv("GLEMU_PIL_MAKE_SCRIPT", kScript, 1);
  const std::string command = "/usr/bin/python3 -c \"$GLEMU_PIL_MAKE_SCRIPT\" '" + path + "' '" +
                              format + "' " + std::to_string(width) + " " + std::to_string(height) +
                              " \"" + options + "\" '" + mode + "' " + (noisy ? "1" : "0");
  return std::system(command.c_str()) == 0;
}

// The bytes of such a picture, made in a scratch folder; empty when Pillow failed.
inline std::vector<std::uint8_t> PilPicture(const std::string& format, int width, int height,
                                            const std::string& options = "{}",
                                            const std::string& mode = "RGB", bool noisy = false) {
  const TempDir scratch;
  const std::string path = scratch / "picture";
  if (!MakeWithPil(path, format, width, height, options, mode, noisy)) {
    return {};
  }
  return ReadByteVector(path);
}

}  // namespace glemu::test
