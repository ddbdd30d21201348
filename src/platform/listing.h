#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glemu {

// '*' matches any run of bytes, '?' one byte; ASCII letters match without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Every entry of folder whose name matches pattern ("." and ".." included when they match),
// whatever its kind, sorted by ASCII-upper-cased name (bytes unsigned), ties by the name
// itself. Empty optional when the folder cannot be listed.
std::optional<std::vector<std::string>> ListFolder(const std::string& folder,
                                                   std::string_view pattern);

}  // namespace glemu
