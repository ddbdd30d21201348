// The no-thumbnail picture, drawn once in code: pale shapes on a light grey ground and the
// words "Thumbnail" and "NOT Found" in a small proportional font at twice its size, the dot of
// the i red. 4 bits per pixel, 16 colours, mostly greys.
#include "preview/no_thumbnail.h"

#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/files.h"
#include "preview/preview_state.h"

namespace glemu {
namespace {

enum Colour : std::uint8_t {
  kBlack,
  kInk,
  kGrey96,
  kGrey128,
  kFrame,
  kShadow,
  kGrey208,
  kGrey220,
  kGround,
  kPale,
  kWhite,
  kRed,
  kPaleBlue,
  kPaleWarm,
  kGrey176,
  kGrey64,
};

const std::vector<PaletteEntry>& Entries() {
  static const std::vector<PaletteEntry> entries = {
      {0, 0, 0},       {40, 40, 48},    {96, 96, 96},    {128, 128, 128},
      {160, 160, 160}, {188, 188, 192}, {208, 208, 208}, {220, 220, 220},
      {232, 232, 232}, {246, 246, 246}, {255, 255, 255}, {220, 30, 30},
      {214, 222, 234}, {236, 228, 216}, {176, 176, 176}, {64, 64, 64}};
  return entries;
}

// Glyphs 7 rows high: '#' is ink, 'r' red ink, anything else ground.
struct Glyph {
  char letter;
  const char* rows[7];
};

constexpr Glyph kGlyphs[] = {
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'h', {"#...", "#...", "#.#.", "##.#", "#..#", "#..#", "#..#"}},
    {'u', {"....", "....", "#..#", "#..#", "#..#", "#..#", ".###"}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
    {'b', {"#...", "#...", "###.", "#..#", "#..#", "#..#", "###."}},
    {'n', {"....", "....", "#.#.", "##.#", "#..#", "#..#", "#..#"}},
    {'a', {"....", "....", ".##.", "...#", ".###", "#..#", ".###"}},
    {'i', {"r", ".", "#", "#", "#", "#", "#"}},
    {'l', {"#.", "#.", "#.", "#.", "#.", "#.", ".#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'F', {"####", "#...", "#...", "###.", "#...", "#...", "#..."}},
    {'o', {"....", "....", ".##.", "#..#", "#..#", "#..#", ".##."}},
    {'d', {"...#", "...#", ".###", "#..#", "#..#", "#..#", ".###"}},
    {' ', {"...", "...", "...", "...", "...", "...", "..."}},
};
constexpr int kScale = 2;
constexpr int kGap = 1;  // font pixels between letters

const Glyph* Find(char letter) {
  for (const Glyph& g : kGlyphs) {
    if (g.letter == letter) {
      return &g;
    }
  }
  return nullptr;
}

int GlyphWidth(const Glyph& g) { return static_cast<int>(std::string_view(g.rows[0]).size()); }

int TextWidth(std::string_view text) {
  int width = 0;
  for (const char c : text) {
    width += GlyphWidth(*Find(c)) + kGap;
  }
  return (width - kGap) * kScale;
}

class Canvas {
 public:
  explicit Canvas(TBitmap& bitmap) : bitmap_(bitmap) {}

  void Put(int x, int y, Colour c) {
    const PaletteEntry& e = Entries()[c];
    bitmap_.SetPixel(x, y, e.red, e.green, e.blue);
  }
  void Fill(Colour c) {
    for (int y = 0; y < kNoThumbnailHeight; ++y) {
      for (int x = 0; x < kNoThumbnailWidth; ++x) {
        Put(x, y, c);
      }
    }
  }
  void Ellipse(int cx, int cy, int rx, int ry, Colour c) {
    for (int y = 0; y < kNoThumbnailHeight; ++y) {
      for (int x = 0; x < kNoThumbnailWidth; ++x) {
        const long dx = x - cx;
        const long dy = y - cy;
        if (dx * dx * ry * ry + dy * dy * rx * rx <= long{rx} * rx * ry * ry) {
          Put(x, y, c);
        }
      }
    }
  }
  void Frame(Colour c) {
    for (int x = 0; x < kNoThumbnailWidth; ++x) {
      Put(x, 0, c);
      Put(x, kNoThumbnailHeight - 1, c);
    }
    for (int y = 0; y < kNoThumbnailHeight; ++y) {
      Put(0, y, c);
      Put(kNoThumbnailWidth - 1, y, c);
    }
  }
  // Centred text whose top row is top; with shadow, every ink pixel is drawn one pixel down
  // and right in the shadow colour only.
  void Text(std::string_view text, int top, bool shadow) {
    int left = (kNoThumbnailWidth - TextWidth(text)) / 2;
    const int offset = shadow ? 1 : 0;
    for (const char letter : text) {
      const Glyph& g = *Find(letter);
      for (int row = 0; row < 7; ++row) {
        const std::string_view line = g.rows[row];
        for (int col = 0; col < static_cast<int>(line.size()); ++col) {
          if (line[col] != '#' && line[col] != 'r') {
            continue;
          }
          const Colour c = shadow ? kShadow : (line[col] == 'r' ? kRed : kInk);
          for (int sy = 0; sy < kScale; ++sy) {
            for (int sx = 0; sx < kScale; ++sx) {
              Put(left + col * kScale + sx + offset, top + row * kScale + sy + offset, c);
            }
          }
        }
      }
      left += (GlyphWidth(g) + kGap) * kScale;
    }
  }

 private:
  TBitmap& bitmap_;
};

void Draw(TBitmap& picture) {
  picture.SetPixelFormat(PixelFormat::pf4bit);
  picture.SetPalette(CreatePalette(0x300, Entries()));
  picture.SetWidth(kNoThumbnailWidth);
  picture.SetHeight(kNoThumbnailHeight);
  Canvas canvas(picture);
  canvas.Fill(kGround);
  canvas.Ellipse(14, 44, 52, 30, kPale);
  canvas.Ellipse(92, 4, 34, 22, kPaleBlue);
  canvas.Ellipse(84, 50, 22, 12, kPaleWarm);
  canvas.Frame(kGrey176);
  canvas.Text("Thumbnail", 7, true);
  canvas.Text("Thumbnail", 7, false);
  canvas.Text("NOT Found", 28, true);
  canvas.Text("NOT Found", 28, false);
}

}  // namespace

const TBitmap& NoThumbnailPicture() {
  static const TBitmap* const picture = [] {
    auto* bitmap = new TBitmap();  // lives for the whole run, like the window's glyph
    Draw(*bitmap);
    return bitmap;
  }();
  return *picture;
}

void SaveNoThumbnail(const std::string& path) {
  // The same bytes every time, made once: folders with many drawings without a preview save it
  // over and over.
  static const std::vector<std::uint8_t> bytes = [] {
    TBitmap copy;
    copy.Assign(NoThumbnailPicture());
    return copy.SaveToBytes();
  }();
  WriteWholeFile(path, bytes);  // a failed write leaves no file, like every other file error
}

}  // namespace glemu
