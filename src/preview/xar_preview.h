#pragma once
// The preview picture a Xara drawing carries, found and checked in memory or in a file.
#include <cstdint>
#include <vector>

#include "preview/picture_size.h"

namespace glemu {

class ByteSource;

struct XarPreview {
  enum class Kind : std::uint8_t {
    kNone,     // nothing that can be shown: the entry gets the no-thumbnail picture
    kPicture,  // a GIF, JPEG, PNG or BMP picture, written as it stands
    kTiff,     // a TIFF, loaded through the TIFF reader and saved as BMP
  };
  Kind kind = Kind::kNone;
  PictureKind picture = PictureKind::kGif;  // for kPicture
  std::vector<std::uint8_t> bytes;          // what goes into the preview file
  PictureSize size;                         // for kPicture, from the picture's own header
};

// A drawing that begins with the Xara signature carries its preview in the record right after
// the file header record: tags 60 BMP, 61 GIF, 62 JPEG, 63 PNG, 64 TIFF, the data exactly as long
// as the record says. Older files without the signature keep the fixed rule: the byte at 31
// chooses a 16,385-byte block at 30 (a TIFF), 65 or 60 (a GIF). A record beyond
// kMaxPreviewBytes or past the end of the drawing, bytes that do not begin a picture of the
// expected kind, a header that does not parse and a picture beyond kMaxPreviewPixels give kNone.
XarPreview ReadXarPreview(const ByteSource& source);

}  // namespace glemu
