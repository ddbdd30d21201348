#pragma once
#include <stdexcept>
#include <string>

#include "preview/extract_outcome.h"

namespace glemu {

// An extractor failed on one drawing; the entry got the no-thumbnail picture. what() names
// the file.
class PreviewError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Picks the extractor by the path's upper-cased extension (.XAR, .CMX, .AI) and returns what the
// entry shows: kPreview for the drawing's own preview, otherwise the no-thumbnail picture (at
// its size). extension is set to the outcome's, the one the page names the preview by; any other
// name leaves it as passed, touches no file and gives kNoPreview. A failure, an empty preview
// file and the spent budget are thrown as PreviewError once the entry has its picture; an entry
// named from its record returns the recorded outcome without a reason.
ExtractOutcome ExtractPreview(const std::string& path, std::string& extension);

}  // namespace glemu
