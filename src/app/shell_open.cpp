/*
 * Sorts navigation targets by their extension and turns an opener's result codes into warning
 * texts. Both are plain functions of their arguments, without state.
 */
#include "app/shell_open.h"

#include <array>
#include <utility>

#include "platform/path.h"

namespace glemu {

std::string_view NavigationExtension(std::string_view url) {
  // The last separator decides: "a.b\c" ends at the backslash and gives nothing, while "a.b.htm"
  // gives ".htm". The result is a view into url and lives no longer than its text.
  const auto pos = url.find_last_of(".\\:");
  if (pos == std::string_view::npos || url[pos] != '.') {
    return {};
  }
  return url.substr(pos);
}

bool NavigationGoesAhead(std::string_view url) {
  // The whole extension must match, so "x.html" gives ".HTML" and does not go ahead.
  return UpperAscii(NavigationExtension(url)) == ".HTM";
}

std::optional<std::string> ShellErrorText(std::intptr_t code) {
  static constexpr std::array<std::pair<std::intptr_t, const char*>, 13> kTexts{{
      {0, "The operating system is out of memory or resources."},
      {2, "The specified file was not found."},
      {3, "The specified path was not found."},
      {5, "The operating system denied access to the specified file."},
      {8, "There was not enough memory to complete the operation."},
      {11, "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)."},
      {26, "A sharing violation occurred."},
      {27, "The filename association is incomplete or invalid."},
      {28, "The DDE transaction could not be completed because the request timed out."},
      {29, "The DDE transaction failed."},
      {30,
       "The DDE transaction could not be completed because other DDE transactions were being "
       "processed."},
      {31, "There is no application associated with the given filename extension."},
      {32, "The specified dynamic-link library was not found."},
  }};
  // A code missing from the table, such as 4, gives nothing just as a success does, so an empty
  // result alone does not prove that the target was opened.
  for (const auto& [known, text] : kTexts) {
    if (known == code) {
      return std::string(text);
    }
  }
  return std::nullopt;
}

}  // namespace glemu
