#pragma once
#include <string>
#include <string_view>

namespace glemu {

// Value of an environment variable, exact name; empty when unset.
std::string GetEnvironment(std::string_view name);
// The user's temporary folder: "temp" in any letter case (exact "temp" first, then "TEMP",
// then any other spelling), then TMPDIR, then XDG_RUNTIME_DIR, then "/tmp".
std::string TempFolder();

}  // namespace glemu
