#pragma once
#include <stdexcept>
#include <string>

namespace glemu {

// An extractor failed on one drawing; the entry got the no-thumbnail picture. what() names
// the file.
class PreviewError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Picks the extractor by the path's upper-cased extension (.XAR, .CMX, .AI); any other leaves
// extension as passed and touches no file.
void ExtractPreview(const std::string& path, std::string& extension);

}  // namespace glemu
