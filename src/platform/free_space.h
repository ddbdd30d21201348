#pragma once
// Free space of a file system.
#include <cstdint>
#include <optional>

namespace glemu {

// Bytes an unprivileged user may still write on the file system of the open descriptor fd
// (fstatvfs: available blocks times fragment size); empty when it cannot be told.
std::optional<std::uint64_t> FreeBytesOnFileSystem(int fd);

}  // namespace glemu
