#pragma once
// The 36-byte settings record and the file that holds it. No Qt here.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/layout_sizes.h"

namespace glemu {

inline constexpr std::size_t kSettingsRecordSize = 36;
using SettingsBytes = std::array<std::uint8_t, kSettingsRecordSize>;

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
};

// Little-endian; the padding bytes 1 to 3 are zero.
SettingsBytes PackSettings(const SettingsRecord& record);
// Only the first 36 bytes count; fewer give nothing. A state byte above 2 is taken as normal.
std::optional<SettingsRecord> UnpackSettings(std::span<const std::uint8_t> bytes);

// $XDG_CONFIG_HOME/glemu/glemu.ini, else ~/.config/glemu/glemu.ini; empty when neither
// XDG_CONFIG_HOME nor HOME is set to an absolute path.
std::string SettingsFilePath();

// The record of the file at path; nothing when it cannot be opened or is shorter than 36 bytes.
std::optional<SettingsRecord> ReadSettingsFile(const std::string& path);
// Writes a new file beside path and renames it over path, creating the folder when missing.
// An existing file that the user may not write is left as it is. False when nothing was saved.
bool WriteSettingsFile(const std::string& path, const SettingsRecord& record);

}  // namespace glemu
