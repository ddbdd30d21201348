/*
 * Multiplies a file system's available blocks by their size, capping the result instead of letting
 * it wrap.
 */
#include "platform/free_space.h"

#include <sys/statvfs.h>

#include <limits>

namespace glemu {

std::optional<std::uint64_t> FreeBytesOnFileSystem(int fd) {
  struct statvfs st {};
  if (fd < 0 || ::fstatvfs(fd, &st) != 0) {
    return std::nullopt;
  }
  const std::uint64_t blocks = st.f_bavail;
  const std::uint64_t size = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
  // Dividing the maximum tests for overflow beforehand.
  if (size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / size) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return blocks * size;
}

}  // namespace glemu
