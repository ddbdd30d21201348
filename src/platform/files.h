#pragma once
// File services. Nothing here throws or reports a failed file operation beyond its result.
// Names directly in the work folder are reached through its descriptor (work_folder.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace glemu {

// A file opened for positional reads. Only regular files open (a link is followed to decide);
// opening never blocks. A file that cannot be opened reads as empty.
class ReadFile {
 public:
  ReadFile() = default;
  explicit ReadFile(const std::string& path);
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  ReadFile(ReadFile&& other) noexcept;
  ReadFile& operator=(ReadFile&& other) noexcept;
  ~ReadFile();

  bool IsOpen() const { return fd_ >= 0; }
  // The size when the file was opened.
  std::uint64_t Size() const;
  // Reads buffer.size() bytes at offset; what is not filled is zeroed. Returns the bytes read.
  // Reads within the first kHeadBytes are served from one read of them: the headers that
  // readers take a few bytes at a time cost one system call.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
  void Close();

  static constexpr std::size_t kHeadBytes = 4096;

 private:
  std::size_t ReadDirect(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

  int fd_ = -1;
  std::uint64_t size_ = 0;
  mutable std::vector<std::uint8_t> head_;
  mutable bool head_read_ = false;
};

// A file created (or cut to length 0) for writing, without following a link at its name,
// mode 0600. Writes are buffered; a failed create makes every write a no-op.
class WriteFile {
 public:
  WriteFile() = default;
  explicit WriteFile(const std::string& path);
  WriteFile(const WriteFile&) = delete;
  WriteFile& operator=(const WriteFile&) = delete;
  ~WriteFile();

  bool IsOpen() const { return fd_ >= 0; }
  void Write(std::span<const std::uint8_t> bytes);
  void Write(std::string_view text);
  // Writes the pieces in turn, past the buffer (flushed first), gathered in a staging buffer
  // of 256 KiB that the thread keeps: one write per 256 KiB and no allocation per file.
  void WritePieces(std::span<const std::span<const std::uint8_t>> pieces);
  // Flushes and closes; false when anything failed since the create.
  bool Close();
  // errno of the first failure; 0 when none.
  int Error() const { return error_; }

 private:
  void Flush();
  void Fail();
  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
  std::string buffer_;
};

// Writes the whole of bytes to a new file at path (as WriteFile). False on any failure.
bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);
// The same for the pieces written one after another (WriteFile::WritePieces); a name of its
// own, so that WriteWholeFile(path, {}) stays plain.
bool WriteWholeFilePieces(const std::string& path,
                          std::span<const std::span<const std::uint8_t>> pieces);

bool DeleteFile(const std::string& path);  // unlink, never follows a link
// Gives the file at from the name to, replacing what had it (rename(2)). False on failure.
bool RenameFile(const std::string& from, const std::string& to);
bool IsRegularFile(const std::string& path);  // lstat: a regular file itself, not a link
// The size of a regular file itself (not a link); empty when it is none.
std::optional<std::uint64_t> RegularFileSize(const std::string& path);
// A second name for the file at from (link(2), a link at from is not followed). False on failure.
bool LinkFile(const std::string& from, const std::string& to);
bool CreateFolder(const std::string& path, unsigned mode = 0700);
bool RemoveFolder(const std::string& path);
std::string CurrentDirectory();
bool SetCurrentDirectory(const std::string& path);
[[noreturn]] void ExitProcess(int code);

}  // namespace glemu
