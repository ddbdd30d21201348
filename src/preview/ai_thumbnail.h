#pragma once
// The Illustrator extractor on bytes from any source (a file, or bytes in memory for fuzzing).
#include <string>

#include "platform/byte_source.h"

namespace glemu {

// ExtractAiThumbnail's work once the flag is checked: the drawing's bytes come from source and
// path names the drawing (for the preview file's name).
void ExtractAiThumbnail(const ByteSource& source, const std::string& path, std::string& extension);

}  // namespace glemu
