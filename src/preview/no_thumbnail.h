#pragma once
#include <string>

namespace glemu {

class TBitmap;

// The built-in no-thumbnail picture, 100 x 50 in 16 colours: the one accessor that both the
// extractors and the window's hidden button use.
const TBitmap& NoThumbnailPicture();
inline constexpr int kNoThumbnailWidth = 100;
inline constexpr int kNoThumbnailHeight = 50;

// Saves the no-thumbnail picture at path; its size is kNoThumbnailWidth x kNoThumbnailHeight.
void SaveNoThumbnail(const std::string& path);

}  // namespace glemu
