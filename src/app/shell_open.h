#pragma once
// What the before-navigate handler decides and what it reports. No Qt here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glemu {

// From the last '.', '\' or ':' of the text when that one is a '.', else empty. '/' ends
// nothing, so "a.b/c" gives ".b/c".
std::string_view NavigationExtension(std::string_view url);
// True when the navigation goes ahead: the extension is ".HTM" in any letter case.
bool NavigationGoesAhead(std::string_view url);

// The warning text for an opener result code; nothing for codes without one (success > 32).
std::optional<std::string> ShellErrorText(std::intptr_t code);

// Opens a navigation target with the desktop's default application for it.
class FileOpener {
 public:
  virtual ~FileOpener() = default;
  // Result codes: 2 file missing, 3 folder on the path missing, 5 access denied, 31 no
  // application for the type, 27 any other launch failure; above 32 on success.
  virtual std::intptr_t Open(const std::string& url) = 0;
};

inline constexpr std::intptr_t kOpenSucceeded = 42;

// The opener through GIO.
FileOpener& GioOpener();

}  // namespace glemu
