#pragma once
// Names and paths as byte strings: '/' separates, upper-casing touches a..z only.
#include <string>
#include <string_view>

namespace glemu {

// Everything after the last '/'.
std::string_view FileName(std::string_view path);
// From the last '.' of the name to the end, dot included; empty without a dot.
std::string_view Extension(std::string_view name);
// a..z upper-cased, every other byte as it is: the one case folding of names, masks and
// keywords (never the locale's).
constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperAscii(std::string_view text);
// The folder that holds path: everything before its last '/'; "/" when that is empty, "." (the
// current directory) when there is no '/'.
std::string ParentFolder(std::string_view path);
// Joins with one '/', unless folder already ends in one.
std::string JoinPath(std::string_view folder, std::string_view name);
// A relative path made absolute against the current directory.
std::string MakeAbsolute(std::string_view path);
// The absolute path with every link, "." and ".." resolved (realpath); the path unchanged when
// it cannot be resolved.
std::string CanonicalPath(std::string_view path);

}  // namespace glemu
