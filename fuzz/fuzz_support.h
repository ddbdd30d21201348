#pragma once
// A private temporary folder for a fuzz target's files.
#include <stdlib.h>

#include <string>

namespace glemu::fuzz {

inline std::string MakeFolder(const char* stem) {
  std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp");
}

}  // namespace glemu::fuzz
