#pragma once
#include <string>

#include "preview/extract_outcome.h"

namespace glemu {

// Picks the extractor by the path's upper-cased extension (.XAR, .CMX, .AI) and returns what the
// entry shows: kPreview for the drawing's own preview, otherwise the no-thumbnail picture (at
// its size). extension is set to the outcome's, the one the page names the preview by; any other
// name leaves it as passed, touches no file and gives kNoPreview. A failure, an empty preview
// file and the spent budget are reported in the outcome's reason, which names the drawing; the
// entry has its picture all the same. An entry named from its record returns the recorded
// outcome without a reason.
ExtractOutcome ExtractPreview(const std::string& path, std::string& extension);

}  // namespace glemu
