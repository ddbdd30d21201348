// Kept apart from the rest of the bitmap so that only users of SaveToFile link the file layer.
#include "platform/bitmap.h"
#include "platform/files.h"

namespace glemu {

bool TBitmap::SaveToFile(const std::string& path) const {
  const std::vector<std::uint8_t> bytes = SaveToBytes();
  if (bytes.empty()) {
    return false;
  }
  return WriteWholeFile(path, bytes);
}

}  // namespace glemu
