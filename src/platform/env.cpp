#include "platform/env.h"

#include <cstdlib>
#include <cstring>

#include "platform/path.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace glemu {

std::string GetEnvironment(std::string_view name) {
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  return value != nullptr ? std::string(value) : std::string();
}

namespace {

// First non-empty value of a variable whose name is "temp" in a letter case other than
// "temp" and "TEMP", in environment order.
std::string OtherTempSpelling() {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto eq = text.find('=');
    if (eq != 4) {
      continue;
    }
    const std::string_view key = text.substr(0, 4);
    if (UpperAscii(key) == "TEMP" && key != "temp" && key != "TEMP" && text.size() > 5) {
      return std::string(text.substr(5));
    }
  }
  return {};
}

}  // namespace

std::string TempFolder() {
  for (const char* name : {"temp", "TEMP"}) {
    std::string value = GetEnvironment(name);
    if (!value.empty()) {
      return value;
    }
  }
  if (std::string value = OtherTempSpelling(); !value.empty()) {
    return value;
  }
  for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
    std::string value = GetEnvironment(name);
    if (!value.empty()) {
      return value;
    }
  }
  return "/tmp";
}

}  // namespace glemu
