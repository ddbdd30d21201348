#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace glemu {
namespace {

constexpr std::size_t kWriteBuffer = std::size_t{64} * 1024;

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

}  // namespace

ReadFile::ReadFile(const std::string& path) {
  struct stat st {};
  // Only regular files are opened, so a FIFO or device can never block or be touched.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

ReadFile::ReadFile(ReadFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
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

std::uint64_t ReadFile::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

std::size_t ReadFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  std::size_t done = 0;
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
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  failed_ = fd_ < 0;
}

WriteFile::~WriteFile() { Close(); }

void WriteFile::Write(std::span<const std::uint8_t> bytes) {
  Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void WriteFile::Write(std::string_view text) {
  if (fd_ < 0) {
    return;
  }
  if (buffer_.size() + text.size() > kWriteBuffer) {
    Flush();
    if (text.size() >= kWriteBuffer) {
      failed_ = !WriteAll(fd_, text.data(), text.size()) || failed_;
      return;
    }
  }
  buffer_.append(text);
}

void WriteFile::Flush() {
  if (fd_ >= 0 && !buffer_.empty()) {
    failed_ = !WriteAll(fd_, buffer_.data(), buffer_.size()) || failed_;
  }
  buffer_.clear();
}

bool WriteFile::Close() {
  if (fd_ >= 0) {
    Flush();
    failed_ = (::close(fd_) != 0) || failed_;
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

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool LinkFile(const std::string& from, const std::string& to) {
  return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0;
}

bool CreateFolder(const std::string& path, unsigned mode) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1U << 20)) {
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

bool SetCurrentDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

void ExitProcess(int code) { std::exit(code); }

}  // namespace glemu
