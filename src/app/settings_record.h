#pragma once
// The settings record and the file that holds it. No Qt here.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/layout_sizes.h"

namespace glemu {

// The record of 36 bytes, and after it a byte for the .CDR switch and one for the hidden
// folders. A file without them (written before they were added) loads with the .CDR switch down
// and the hidden folders hidden, and a reader of 36 bytes reads the longer file as its own.
inline constexpr std::size_t kSettingsRecordSize = 36;
inline constexpr std::size_t kSettingsFileSize = kSettingsRecordSize + 2;
using SettingsBytes = std::array<std::uint8_t, kSettingsFileSize>;

enum class WindowState : std::uint8_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

struct SettingsRecord {
  WindowState window_state = WindowState::wsNormal;  // byte 0
  std::int32_t top = 35;                             // 4
  std::int32_t left = 33;                            // 8
  std::int32_t height = kFirstStartHeight;           // 12
  std::int32_t width = kFirstStartWidth;             // 16
  std::int32_t splitter_left = kTreeWidth;           // 20
  std::int32_t columns = 4;                          // 24
  std::int32_t scale = 100;                          // 28
  bool xar = true;                                   // 32
  bool cmx = true;                                   // 33
  bool ai = false;                                   // 34
  bool folders_hidden = false;                       // 35
  bool cdr = true;                                   // 36
  bool hidden_folders_shown = false;                 // 37
};

// Little-endian; the padding bytes 1 to 3 are zero.
SettingsBytes PackSettings(const SettingsRecord& record);
// The first 36 bytes, and bytes 36 and 37 where there are (else the .CDR switch is down and the
// hidden folders hidden), count; fewer than 36 give nothing. A state byte above 2 is taken as
// normal.
std::optional<SettingsRecord> UnpackSettings(std::span<const std::uint8_t> bytes);

// $XDG_CONFIG_HOME/glemu/glemu.ini, else ~/.config/glemu/glemu.ini; empty when neither
// XDG_CONFIG_HOME nor HOME is set to an absolute path.
std::string SettingsFilePath();

// The record of the file at path; nothing when it cannot be opened or is shorter than 36 bytes.
// Only its first 38 bytes are read.
std::optional<SettingsRecord> ReadSettingsFile(const std::string& path);
// Writes a new file beside path and renames it over path, creating the folder when missing.
// An existing file that the user may not write is left as it is. False when nothing was saved.
bool WriteSettingsFile(const std::string& path, const SettingsRecord& record);

}  // namespace glemu
