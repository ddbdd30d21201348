#pragma once
// One member of a zip archive, read through libzip from a file opened with ReadFile: the
// archive is read in place (positional reads, nothing loaded whole), and the member is inflated
// only as far as a limit.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace glemu {

class ReadFile;

struct ZipMember {
  std::size_t name = 0;             // which of the names asked for
  std::vector<std::uint8_t> bytes;  // its inflated bytes, at most the limit
};

// Inflates the first of names the archive holds, and only that one, stopping after limit bytes:
// limit bytes back means the member holds limit bytes or more, whatever its header claims.
// Nothing when the file is no readable zip, holds none of names, or the member fails to inflate
// (damaged data, an unknown method, a checksum that does not match) within the limit.
std::optional<ZipMember> ReadZipMember(const ReadFile& file,
                                       std::span<const std::string_view> names, std::size_t limit);

}  // namespace glemu
