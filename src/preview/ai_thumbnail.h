#pragma once
// The Illustrator extractor on bytes from any source (a file, or bytes in memory for fuzzing).
#include <string>

#include "platform/byte_source.h"
#include "preview/extract_outcome.h"

namespace glemu {

// ExtractAiThumbnail with the drawing's bytes from source; path names the drawing (for the
// preview file's name).
ExtractOutcome ExtractAiThumbnail(const ByteSource& source, const std::string& path);

}  // namespace glemu
