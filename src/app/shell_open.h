#pragma once
// What the before-navigate handler decides and what it reports. No Qt here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  // An application the file at url may be opened with: its name and its desktop id.
  struct Application {
    std::string name;
    std::string id;
  };
  // Lets the desktop ask the user which application opens url (the desktop portal's OpenURI
  // with "ask"): kOpenSucceeded once the desktop has taken it, 31 when there is no portal.
  virtual std::intptr_t AskDesktop(const std::string& url) {
    (void)url;
    return 31;
  }
  // The applications installed that may open url: those for its type first, then the others.
  virtual std::vector<Application> Applications(const std::string& url) {
    (void)url;
    return {};
  }
  // Opens url with the application of that id; the result codes of Open.
  virtual std::intptr_t OpenWith(const std::string& id, const std::string& url) {
    (void)id;
    (void)url;
    return 31;
  }
};

inline constexpr std::intptr_t kOpenSucceeded = 42;

// The opener through GIO.
FileOpener& GioOpener();

}  // namespace glemu
