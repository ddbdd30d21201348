/*
 * Turns the settings record into a 38-byte block and back, and keeps that block in a file in the
 * user's configuration folder. Saving packs the record, writes it to a temporary file and renames
 * that into place; loading reads the block, checks its length and unpacks it. Packing and
 * unpacking must agree on each byte offset, so a change to one needs the same change in the other.
 */
#include "app/settings_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/path.h"

namespace glemu {
namespace {

void PutInt32(SettingsBytes& bytes, std::size_t offset, std::int32_t value) {
  // The cast keeps the bit pattern, so a negative position such as -1 survives the round trip. The
  // offset is not checked here: four bytes must follow it.
  StoreLe32(bytes.data() + offset, static_cast<std::uint32_t>(value));
}

std::int32_t GetInt32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::int32_t>(LoadLe32(bytes.data() + offset));
}

// Creates every missing folder of path (mode 0700), like mkdir -p.
void CreateFolders(const std::string& path) {
  // Starting at 1 skips a leading slash: "/a/b" creates "/a" at pos 2 and "/a/b" at pos 4. Results
  // are ignored, since mkdir also fails for a folder that exists; a real failure shows when the
  // temporary file is opened.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      ::mkdir(path.substr(0, pos).c_str(), 0700);
    }
  }
}

}  // namespace

SettingsBytes PackSettings(const SettingsRecord& record) {
  SettingsBytes bytes{};
  bytes[0] = static_cast<std::uint8_t>(record.window_state);
  PutInt32(bytes, 4, record.top);
  PutInt32(bytes, 8, record.left);
  PutInt32(bytes, 12, record.height);
  PutInt32(bytes, 16, record.width);
  PutInt32(bytes, 20, record.splitter_left);
  PutInt32(bytes, 24, record.columns);
  PutInt32(bytes, 28, record.scale);
  bytes[32] = record.xar ? 1 : 0;
  bytes[33] = record.cmx ? 1 : 0;
  bytes[34] = record.ai ? 1 : 0;
  bytes[35] = record.folders_hidden ? 1 : 0;
  bytes[36] = record.cdr ? 1 : 0;
  bytes[37] = record.hidden_folders_shown ? 1 : 0;
  return bytes;
}

std::optional<SettingsRecord> UnpackSettings(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSettingsRecordSize) {
    return std::nullopt;
  }
  SettingsRecord record;
  record.window_state = bytes[0] <= 2 ? static_cast<WindowState>(bytes[0]) : WindowState::wsNormal;
  record.top = GetInt32(bytes, 4);
  record.left = GetInt32(bytes, 8);
  record.height = GetInt32(bytes, 12);
  record.width = GetInt32(bytes, 16);
  record.splitter_left = GetInt32(bytes, 20);
  record.columns = GetInt32(bytes, 24);
  record.scale = GetInt32(bytes, 28);
  record.xar = bytes[32] != 0;
  record.cmx = bytes[33] != 0;
  record.ai = bytes[34] != 0;
  record.folders_hidden = bytes[35] != 0;
  record.cdr = bytes.size() <= kSettingsRecordSize || bytes[kSettingsRecordSize] != 0;
  record.hidden_folders_shown =
      bytes.size() > kSettingsRecordSize + 1 && bytes[kSettingsRecordSize + 1] != 0;
  return record;
}

std::string SettingsFilePath() {
  std::string base = GetEnvironment("XDG_CONFIG_HOME");
  if (base.empty() || base.front() != '/') {
    const std::string home = GetEnvironment("HOME");
    if (home.empty() || home.front() != '/') {
      return {};
    }
    base = home + (home.back() == '/' ? "" : "/") + ".config";
  }
  if (base.back() != '/') {
    base += '/';
  }
  return base + "glemu/glemu.ini";
}

std::optional<SettingsRecord> ReadSettingsFile(const std::string& path) {
  if (path.empty()) {
    return std::nullopt;
  }
  const ReadFile file(path);
  if (!file.IsOpen() || file.Size() < kSettingsRecordSize) {
    return std::nullopt;
  }
  SettingsBytes bytes{};
  const std::size_t read = file.ReadAt(0, bytes);
  if (read < kSettingsRecordSize) {
    return std::nullopt;
  }
  // The span ends at what was read: for a 36-byte file, passing the whole array would present its
  // zero at byte 36 as a stored switch that is up.
  return UnpackSettings(std::span<const std::uint8_t>(bytes.data(), read));
}

bool WriteSettingsFile(const std::string& path, const SettingsRecord& record) {
  if (path.empty()) {
    return false;
  }
  // rename() would replace a read-only file as long as its folder is writable.
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
    return false;
  }
  CreateFolders(ParentFolder(path));
  const std::string temporary = path + ".new-" + std::to_string(::getpid());
  const SettingsBytes bytes = PackSettings(record);
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // Sync and close stand left of && so that they run even after a failed write. The rename waits
  // for both, so an incomplete file does not replace the old one.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace glemu
