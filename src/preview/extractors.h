#pragma once
// The three extractors behind ExtractPreview. Each sets extension, and when its type's flag is
// clear writes the preview file and the preview size.
#include <string>

namespace glemu {

void ExtractXarPreview(const std::string& path, std::string& extension);
void ExtractCmxPreview(const std::string& path, std::string& extension);
void ExtractAiThumbnail(const std::string& path, std::string& extension);

}  // namespace glemu
