#pragma once
// The extractors behind ExtractPreview. Each reads the drawing, writes its preview file
// when it has one, and says what it did. None writes the no-thumbnail picture: the dispatch
// places it for kNoPreview and kFailed. A library operation that fails (a conversion error,
// PictureTooLarge) raises its exception, which the dispatch reports as a failure.
#include <string>

#include "preview/extract_outcome.h"

namespace glemu {

ExtractOutcome ExtractXarPreview(const std::string& path);
ExtractOutcome ExtractCmxPreview(const std::string& path);
ExtractOutcome ExtractAiThumbnail(const std::string& path);
// The preview a CorelDRAW file stores; kNoPreview when it has none or it cannot be read (the
// dispatch then draws the drawing).
ExtractOutcome ExtractCdrPreview(const std::string& path);

}  // namespace glemu
