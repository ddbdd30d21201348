#include "preview/png_write.h"

#include <fcntl.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace glemu {
namespace {

struct SpngCloser {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so each pass resumes at done; a call interrupted by a
    // signal is repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A result of 0 also fails, as retrying it might never end.
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Picture& picture) {
  if ((picture.channels != 3 && picture.channels != 4) || picture.width == 0 ||
      picture.height == 0 || picture.pixels.size() != picture.RowBytes() * picture.height) {
    return {};
  }
  const std::unique_ptr<spng_ctx, SpngCloser> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  // One filter for every row and zlib's fastest level: choosing a filter per row costs five
  // times the whole encoding, for a file a third smaller that no one keeps long.
  if (!ctx || spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0 ||
      spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB) != 0 ||
      spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1) != 0) {
    return {};
  }
  spng_ihdr ihdr{};
  ihdr.width = picture.width;
  ihdr.height = picture.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = static_cast<std::uint8_t>(
      picture.channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR);
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0 ||
      spng_encode_image(ctx.get(), picture.pixels.data(), picture.pixels.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0) {
    return {};
  }
  std::size_t length = 0;
  int error = 0;
  // libspng hands this buffer over to the caller, so it is freed here, after the return below has
  // copied it.
  const std::unique_ptr<void, decltype(&std::free)> buffer(
      spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
  if (!buffer || error != 0) {
    return {};
  }
  const auto* data = static_cast<const std::uint8_t*>(buffer.get());
  return {data, data + length};
}

bool ReplaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary name is in path's own folder, so the rename never crosses file systems.
  const std::size_t slash = path.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                     ".glemu-thumbnail-XXXXXX";
  // mkostemp replaces the six X's in place, so from here temp holds the real name that rename and
  // unlink need.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool written = WriteAll(fd, bytes);
  // Closed even after a failed write, so the descriptor is not leaked; close can itself report a
  // late write error.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool WriteOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return ReplaceFile(path, bytes);
  }
  // No O_CREAT: the file is the one that was there; a link put at its name since is refused.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat opened {};
  bool ok = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) == 0 &&
            WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (!ok && S_ISREG(opened.st_mode)) {
    // Nothing of a part written is left; the failure is reported either way.
    static_cast<void>(::ftruncate(fd, 0) == 0);
  }
  ok = ::close(fd) == 0 && ok;
  return ok;
}

}  // namespace glemu
