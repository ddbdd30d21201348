#pragma once
// The caps on every preview picture that a reader accepts or writes, far above any real
// preview (those are at most 512 x 512). A picture beyond a cap gets the no-thumbnail picture.
#include <cstdint>
#include <stdexcept>

namespace glemu {

// Pixels of one picture: 2048 x 2048.
inline constexpr std::uint64_t kMaxPreviewPixels = std::uint64_t{2048} * 2048;
// Bytes of one preview file or stored preview record: 8 MiB, room for a 2048 x 2048 picture at
// 8 bits per pixel twice over.
inline constexpr std::uint64_t kMaxPreviewBytes = std::uint64_t{8} << 20;

// What a reader raises for a picture beyond a cap: the preview dispatch gives the drawing the
// no-thumbnail picture and reports the message.
class PictureTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises PictureTooLarge when width x height is above kMaxPreviewPixels or file_bytes (the
// preview file the picture makes) above kMaxPreviewBytes.
void CheckPictureCaps(std::uint64_t width, std::uint64_t height, std::uint64_t file_bytes);

}  // namespace glemu
