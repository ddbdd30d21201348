#pragma once
// Pictures written as 8-bit RGB or RGBA PNG files through libspng.
#include <cstdint>
#include <string>
#include <vector>

#include "preview/picture_decode.h"

namespace glemu {

// The PNG file's bytes; empty when the picture cannot be encoded.
std::vector<std::uint8_t> EncodePng(const Picture& picture);

// Writes bytes to a new file beside path and renames it over path, so that path either keeps
// what it held or holds the whole of bytes; nothing is left behind on failure.
bool ReplaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A thumbnail's output: a regular file already at path is rewritten in place (cut to length 0,
// written, synced), so that a caller reading it through a descriptor it holds open, as tumbler
// does, sees the new bytes; any other path as ReplaceFile. On a failure in place the file is
// left empty.
bool WriteOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace glemu
