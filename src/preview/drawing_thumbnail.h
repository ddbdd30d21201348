#pragma once
// The preview picture a drawing carries, taken through the same extractors that build the page.
#include <optional>
#include <string>

#include "preview/picture_decode.h"

namespace glemu {

// Extracts the drawing's preview into the work folder set now (which the caller owns and
// empties, with its folders) and decodes it. Nothing when the drawing cannot be read, carries no
// preview (the entry would show the no-thumbnail picture) or the preview does not decode. A file
// whose name has none of the drawing extensions is taken by its content: the Xara signature, a
// RIFF/RIFX "CMX1" form or a RIFF/RIFX "CDR?" form.
std::optional<Picture> DrawingPreviewPicture(const std::string& drawing_path);

}  // namespace glemu
