// Kept apart from the rest of the bitmap so that only users of SaveToFile link the file layer.
#include "platform/bitmap.h"
#include "platform/files.h"

namespace glemu {

// The head and the stored rows, bottom row first, go out as pieces of one write (see
// WriteFile::WritePieces): no copy of the file is allocated.
bool TBitmap::SaveToFile(const std::string& path) const {
  const std::vector<std::uint8_t> head = BmpHead();
  if (head.empty()) {
    return false;
  }
  std::vector<std::span<const std::uint8_t>> pieces;
  pieces.reserve(1 + (pixels_.empty() ? 0 : static_cast<std::size_t>(height_)));
  pieces.emplace_back(head);
  for (int y = height_ - 1; y >= 0 && !pixels_.empty(); --y) {
    pieces.push_back(Row(y));
  }
  return WriteWholeFilePieces(path, pieces);
}

}  // namespace glemu
