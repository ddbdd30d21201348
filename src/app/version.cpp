/*
 * Looks up a version string by exact, case-sensitive name: "fileversion" gives an empty string.
 */
#include "app/version.h"

namespace glemu {

std::string GetVersionString(std::string_view name) {
  if (name == "ProductName") {
    return "Glemu";
  }
  if (name == "FileVersion") {
    return GLEMU_FILE_VERSION;
  }
  return {};
}

}  // namespace glemu
