#pragma once
// Illustrator 3 format files without a thumbnail, as the programs that export them write them:
// header comments, a prolog of resource lines, a setup whose pattern definition holds
// operators that must not be drawn, the script, and a trailer whose operators must not be
// drawn either.
#include <cstdint>
#include <string>
#include <vector>

namespace glemu::test {

struct AiScriptOptions {
  std::string eol = "\n";  // "\r\n" or "\r" as some programs write
  double llx = 0;
  double lly = 0;
  double urx = 100;
  double ury = 100;
  bool bounding_box = true;
};

inline std::string AiScript(const std::vector<std::string>& script,
                            const AiScriptOptions& options = {}) {
  const std::string& n = options.eol;
  const auto num = [](double v) {
    std::string text = std::to_string(v);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
      text.pop_back();
    }
    return text;
  };
  std::string out = "%!PS-Adobe-3.0" + n + "%%Creator: Glemu test (Illustrator 3 format)" + n;
  if (options.bounding_box) {
    out += "%%BoundingBox: " + num(options.llx) + " " + num(options.lly) + " " + num(options.urx) +
           " " + num(options.ury) + n;
  }
  out += "%AI3_ColorUsage: Color" + n + "%AI5_FileFormat 3" + n + "%%EndComments" + n +
         "%%BeginProlog" + n + "%%IncludeResource: procset Adobe_Illustrator_AI3 1.0 1" + n +
         "%%EndProlog" + n + "%%BeginSetup" + n + "Adobe_Illustrator_AI3 /initialize get exec" + n +
         "%AI3_BeginPattern: (Dots)" + n + "(Dots) 0 0 10 10 [" + n + "(0 0 1 0 k" + n +
         "0 0 m 100 0 l 100 100 l 0 100 l f" + n + ") @" + n + "] E" + n + "%AI3_EndPattern" + n +
         "0 0 0 1 k 0 0 m 100 0 l 100 100 l 0 100 l f" + n + "%%EndSetup" + n;
  for (const std::string& line : script) {
    out += line + n;
  }
  out += "%%PageTrailer" + n + "gsave annotatepage grestore showpage" + n + "%%Trailer" + n +
         "0 0 0 1 k 0 0 m 100 0 l 100 100 l 0 100 l f" + n + "%%EOF" + n;
  return out;
}

// A path of the rectangle's corners on one line, counter-clockwise (clockwise when reversed),
// not painted.
inline std::string AiRectangle(double x0, double y0, double x1, double y1, bool reversed = false) {
  const auto p = [](double x, double y, const char* op) {
    return std::to_string(x) + " " + std::to_string(y) + " " + op + " ";
  };
  if (reversed) {
    return p(x0, y0, "m") + p(x0, y1, "L") + p(x1, y1, "L") + p(x1, y0, "L");
  }
  return p(x0, y0, "m") + p(x1, y0, "L") + p(x1, y1, "L") + p(x0, y1, "L");
}

// The file inside a DOS EPS header, as a PostScript section with no TIFF or WMF preview.
inline std::string DosEps(const std::string& postscript) {
  std::string out = "\xC5\xD0\xD3\xC6";
  const auto le32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
  };
  le32(30);
  le32(static_cast<std::uint32_t>(postscript.size()));
  le32(0);
  le32(0);
  le32(0);
  le32(0);
  out += "\xFF\xFF";
  return out + postscript;
}

}  // namespace glemu::test
