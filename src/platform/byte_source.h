#pragma once
// The one way the readers take bytes in: positional reads of a file or of bytes in memory,
// bounded by the source's end. A read past the end gives zeros. Readers that take a source run
// the same on a drawing file and on bytes in memory (tests, fuzz targets).
#include <cstddef>
#include <cstdint>
#include <span>

namespace glemu {

class ReadFile;

class ByteSource {
 public:
  // The file stays the caller's and must outlive the source.
  explicit ByteSource(const ReadFile& file);
  // The bytes stay the caller's and must outlive the source.
  explicit ByteSource(std::span<const std::uint8_t> bytes);

  std::uint64_t Size() const { return size_; }
  // Fills buffer from offset; whatever lies past the end is zeroed. Returns the bytes read.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
  // Little-endian values at offset; zero past the end.
  std::uint16_t U16(std::uint64_t offset) const;
  std::uint32_t U32(std::uint64_t offset) const;
  // The bytes available from offset, at most limit.
  std::uint64_t Available(std::uint64_t offset, std::uint64_t limit) const;

 private:
  const ReadFile* file_ = nullptr;
  std::span<const std::uint8_t> bytes_;
  std::uint64_t size_ = 0;
};

}  // namespace glemu
