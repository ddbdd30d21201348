/*
 * Reads, writes and manages files through POSIX calls, turning a failure into a false, empty or
 * zero result. A path is first resolved to a Target, and the *at calls then take its directory and
 * name, so paths inside and outside the work folder share one code path; the folder functions at
 * the end use the path directly. Reading goes through ReadAt, which serves small reads near the
 * start from a cached head and passes the rest to pread. Writing collects bytes in a buffer that
 * Flush empties, and Close gives the final verdict, so a writer's result is known only after
 * Close.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/work_folder.h"

namespace glemu {
namespace {

// Where an operation on path happens: a name directly in the work folder goes through the
// work folder's descriptor (and never follows a link); anything else is a plain path. dir is
// -1 for a name in a work folder that has no descriptor: the operation fails.
struct Target {
  // With this value the *at calls resolve a relative name against the current directory, as the
  // plain calls do.
  int dir = AT_FDCWD;
  std::string name;
  bool in_work_folder = false;

  explicit Target(const std::string& path) {
    const std::string_view entry = NameInWorkFolder(path);
    if (entry.empty()) {
      name = path;
      return;
    }
    dir = WorkFolderDescriptor();
    name = entry;
    in_work_folder = true;
  }
  // Sets errno itself because no system call has run yet, and WriteFile::Fail takes its error code
  // from there.
  bool Usable() const {
    if (dir == -1) {
      errno = EBADF;
    }
    return dir != -1;
  }
};

constexpr std::size_t kWriteBuffer = std::size_t{64} * 1024;

// write may accept fewer bytes than asked, so the loop goes on from where it stopped; a signal
// that interrupts it before any byte is written only causes a retry.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Pieces are gathered here and written a staging buffer at a time. One per thread, kept: a
// buffer allocated per file costs fresh pages (faults, and the heap trimmed after each file)
// that outweigh the copy, and writev over row-sized pieces costs the kernel more than one
// plain write of the copy.
constexpr std::size_t kStagingBytes = std::size_t{256} * 1024;

// With three pieces of 100 KiB, the first two leave 200 KiB held, the third adds 56 KiB and
// triggers a 256 KiB write, and its last 44 KiB start the buffer again and go out in the final
// write.
bool WriteAllPieces(int fd, std::span<const std::span<const std::uint8_t>> pieces) {
  thread_local std::vector<std::uint8_t> staging(kStagingBytes);
  std::size_t held = 0;
  for (const std::span<const std::uint8_t> piece : pieces) {
    std::size_t at = 0;
    while (at < piece.size()) {
      // Only an empty buffer allows the direct write; with bytes still held, the piece would land
      // in the file ahead of them.
      if (held == 0 && piece.size() - at >= kStagingBytes) {
        // A piece as large as the buffer goes out as it is.
        if (!WriteAll(fd, reinterpret_cast<const char*>(piece.data() + at), piece.size() - at)) {
          return false;
        }
        break;
      }
      const std::size_t n = std::min(piece.size() - at, kStagingBytes - held);
      std::memcpy(staging.data() + held, piece.data() + at, n);
      held += n;
      at += n;
      if (held == kStagingBytes) {
        if (!WriteAll(fd, reinterpret_cast<const char*>(staging.data()), held)) {
          return false;
        }
        held = 0;
      }
    }
  }
  return held == 0 || WriteAll(fd, reinterpret_cast<const char*>(staging.data()), held);
}

}  // namespace

ReadFile::ReadFile(const std::string& path) {
  const Target target(path);
  if (!target.Usable()) {
    return;
  }
  struct stat st {};
  const int nofollow = target.in_work_folder ? AT_SYMLINK_NOFOLLOW : 0;
  // Only regular files are opened, so a FIFO or device can never block or be touched.
  if (::fstatat(target.dir, target.name.c_str(), &st, nofollow) != 0 || !S_ISREG(st.st_mode)) {
    return;
  }
  // O_NONBLOCK keeps the open from waiting should the name have become a FIFO since the check
  // above.
  const int fd = ::openat(target.dir, target.name.c_str(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | (nofollow != 0 ? O_NOFOLLOW : 0));
  if (fd < 0) {
    return;
  }
  // Checks the descriptor itself, since the name may have been given to another file between the
  // two calls; the size also comes from here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
}

// The source keeps its size_, but its Size() gives 0 because fd_ is now -1.
ReadFile::ReadFile(ReadFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      head_(std::move(other.head_)),
      head_read_(std::exchange(other.head_read_, false)) {}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    head_ = std::move(other.head_);
    head_read_ = std::exchange(other.head_read_, false);
  }
  return *this;
}

ReadFile::~ReadFile() { Close(); }

void ReadFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::uint64_t ReadFile::Size() const { return fd_ >= 0 ? size_ : 0; }

std::size_t ReadFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  std::size_t done = 0;
  // A read of 6 bytes at 4090 ends at 4096 and uses the head; 8 bytes there go to ReadDirect.
  // Testing fd_ keeps a closed file from answering out of its old head.
  if (fd_ >= 0 && buffer.size() < kHeadBytes && offset + buffer.size() <= kHeadBytes) {
    if (!head_read_) {
      head_read_ = true;
      // No more than the file holds: a read past its end would cost a call for nothing.
      head_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size_, kHeadBytes)));
      // Shrinks the head to what was really read, so a file cut short since opening does not pass
      // zeros off as content. In a 10-byte file, 4 bytes at 8 then give 2 bytes and 2 zeros.
      head_.resize(ReadDirect(0, head_));
    }
    const std::size_t start = std::min<std::size_t>(static_cast<std::size_t>(offset), head_.size());
    done = std::min(buffer.size(), head_.size() - start);
    if (done > 0) {  // an empty file's head has no bytes, nor a pointer to them
      std::memcpy(buffer.data(), head_.data() + start, done);
    }
    if (done < buffer.size()) {
      std::memset(buffer.data() + done, 0, buffer.size() - done);
    }
    return done;
  }
  return ReadDirect(offset, buffer);
}

std::size_t ReadFile::ReadDirect(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  std::size_t done = 0;
  // pread takes a signed offset, so a larger value counts as past the end.
  if (fd_ >= 0 && offset <= static_cast<std::uint64_t>(INT64_MAX)) {
    while (done < buffer.size()) {
      const ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                                static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  if (done < buffer.size()) {
    std::memset(buffer.data() + done, 0, buffer.size() - done);
  }
  return done;
}

WriteFile::WriteFile(const std::string& path) {
  const Target target(path);
  if (target.Usable()) {
    fd_ = ::openat(target.dir, target.name.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd_ < 0) {
    Fail();
  }
}

// Must run straight after the failing call, before anything else can change errno. Later failures
// leave the first code in place.
void WriteFile::Fail() {
  if (!failed_) {
    error_ = errno;
  }
  failed_ = true;
}

WriteFile::~WriteFile() { Close(); }

void WriteFile::Write(std::span<const std::uint8_t> bytes) {
  Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void WriteFile::Write(std::string_view text) {
  if (fd_ < 0) {
    return;
  }
  // With 60 KiB buffered, a 10 KiB text flushes first and is then buffered alone. A text of 64 KiB
  // or more that does not fit is written directly, after the flush so that the order holds.
  if (buffer_.size() + text.size() > kWriteBuffer) {
    Flush();
    if (text.size() >= kWriteBuffer) {
      if (!WriteAll(fd_, text.data(), text.size())) {
        Fail();
      }
      return;
    }
  }
  buffer_.append(text);
}

void WriteFile::WritePieces(std::span<const std::span<const std::uint8_t>> pieces) {
  if (fd_ < 0) {
    return;
  }
  Flush();
  if (!WriteAllPieces(fd_, pieces)) {
    Fail();
  }
}

void WriteFile::Flush() {
  if (fd_ >= 0 && !buffer_.empty()) {
    if (!WriteAll(fd_, buffer_.data(), buffer_.size())) {
      Fail();
    }
  }
  // Cleared after a failed write too, so that bytes which may have partly gone out are not written
  // again by Close.
  buffer_.clear();
}

// The destructor also closes but drops the result, so a caller who needs to know must call this.
// Calling it again returns the same answer.
bool WriteFile::Close() {
  if (fd_ >= 0) {
    Flush();
    if (::close(fd_) != 0) {
      Fail();
    }
    fd_ = -1;
  }
  return !failed_;
}

bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  WriteFile file(path);
  if (!file.IsOpen()) {
    return false;
  }
  file.Write(bytes);
  return file.Close();
}

bool WriteWholeFilePieces(const std::string& path,
                          std::span<const std::span<const std::uint8_t>> pieces) {
  WriteFile file(path);
  if (!file.IsOpen()) {
    return false;
  }
  file.WritePieces(pieces);
  return file.Close();
}

bool DeleteFile(const std::string& path) {
  const Target target(path);
  return target.Usable() && ::unlinkat(target.dir, target.name.c_str(), 0) == 0;
}

// Each name brings its own directory, so a file can move between the work folder and a plain path,
// provided both are on one file system.
bool RenameFile(const std::string& from, const std::string& to) {
  const Target source(from);
  const Target target(to);
  return source.Usable() && target.Usable() &&
         ::renameat(source.dir, source.name.c_str(), target.dir, target.name.c_str()) == 0;
}

bool IsRegularFile(const std::string& path) { return RegularFileSize(path).has_value(); }

// Links are refused for every path here, whereas ReadFile follows one outside the work folder;
// such a link can open there and still have no size here.
std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
  const Target target(path);
  struct stat st {};
  if (!target.Usable() ||
      ::fstatat(target.dir, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode) || st.st_size < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

// Unlike a rename, this fails when the new name already exists.
bool LinkFile(const std::string& from, const std::string& to) {
  const Target source(from);
  const Target link(to);
  return source.Usable() && link.Usable() &&
         ::linkat(source.dir, source.name.c_str(), link.dir, link.name.c_str(), 0) == 0;
}

// The process's umask can take bits away from mode, and a folder that already exists gives false.
bool CreateFolder(const std::string& path, unsigned mode) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  // Doubles from 4 KiB while the path does not fit; the last try is with 2 MiB, and any other
  // error ends the loop at once.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1U << 20)) {
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

// Applies to the whole process, so relative names used later by any thread resolve from the new
// folder.
bool SetCurrentDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

// Objects on the callers' stacks are not destroyed, so a WriteFile still open there loses its
// buffered bytes unless closed first.
void ExitProcess(int code) { std::exit(code); }

}  // namespace glemu
