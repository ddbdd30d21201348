#pragma once
// The caps on every preview picture that a reader accepts or writes, far above any real
// preview (those are at most 512 x 512). A picture beyond a cap gets the no-thumbnail picture.
#include <cstdint>

namespace glemu {

// Pixels of one picture: 2048 x 2048.
inline constexpr std::uint64_t kMaxPreviewPixels = std::uint64_t{2048} * 2048;
// Bytes of one preview file or stored preview record: 8 MiB, room for a 2048 x 2048 picture at
// 8 bits per pixel twice over.
inline constexpr std::uint64_t kMaxPreviewBytes = std::uint64_t{8} << 20;

}  // namespace glemu
