/*
 * Serves bounded positional reads from either an open file or a span of memory. ReadAt asks
 * Available how much of a request lies inside the source, fetches that and zeroes the rest; U16
 * and U32 decode what ReadAt left in a small buffer.
 */
#include "platform/byte_source.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "platform/little_endian.h"

namespace glemu {

// The size is taken once, so later growth of the file is not seen.
ByteSource::ByteSource(const ReadFile& file) : file_(&file), size_(file.Size()) {}

ByteSource::ByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes), size_(bytes.size()) {}

std::size_t ByteSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  const std::size_t wanted = static_cast<std::size_t>(Available(offset, buffer.size()));
  std::size_t got = 0;
  if (wanted > 0) {
    if (file_ != nullptr) {
      got = file_->ReadAt(offset, buffer.first(wanted));
    } else {
      std::memcpy(buffer.data(), bytes_.data() + offset, wanted);
      got = wanted;
    }
  }
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), std::uint8_t{0});
  return got;
}

std::uint16_t ByteSource::U16(std::uint64_t offset) const {
  std::uint8_t b[2];
  ReadAt(offset, b);
  return LoadLe16(b);
}

std::uint32_t ByteSource::U32(std::uint64_t offset) const {
  std::uint8_t b[4];
  ReadAt(offset, b);
  return LoadLe32(b);
}

std::uint64_t ByteSource::Available(std::uint64_t offset, std::uint64_t limit) const {
  if (offset >= size_) {
    return 0;
  }
  // Subtracting cannot wrap after the check above: size 10, offset 8, limit 4 gives 2.
  return std::min(limit, size_ - offset);
}

}  // namespace glemu
