#pragma once
#include <string>
#include <string_view>

namespace glemu {

// The compiled-in version strings: "ProductName" and "FileVersion"; any other name gives "".
std::string GetVersionString(std::string_view name);

}  // namespace glemu
