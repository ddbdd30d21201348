#include "preview/line_reader.h"

#include <algorithm>
#include <cstring>

namespace glemu {
namespace {
// Small enough that the first lines of a file cost little more than they hold.
constexpr std::size_t kChunkBytes = std::size_t{16} << 10;
}  // namespace

LineReader::LineReader(const ByteSource& source) : source_(source), buffer_(kChunkBytes) {}

bool LineReader::Fill() {
  const std::size_t got = source_.ReadAt(offset_, buffer_);
  offset_ += got;
  begin_ = 0;
  end_ = got;
  return got > 0;
}

bool LineReader::Next(std::string& line) {
  line.clear();
  line_cut_ = false;
  lf_before_line_ = lf_ends_;
  bool any = false;
  for (;;) {
    if (begin_ == end_ && !Fill()) {
      return any;
    }
    any = true;
    const auto* first = buffer_.data() + begin_;
    const auto* last = buffer_.data() + end_;
    // The first CR or LF: two memchr passes beat one loop testing both.
    const auto* lf = static_cast<const std::uint8_t*>(
        std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
    const auto* lf_or_last = lf != nullptr ? lf : last;
    const auto* cr = static_cast<const std::uint8_t*>(
        std::memchr(first, '\r', static_cast<std::size_t>(lf_or_last - first)));
    const auto* stop = cr != nullptr ? cr : lf_or_last;
    const std::size_t room = kMaxLineBytes - line.size();
    const auto length = static_cast<std::size_t>(stop - first);
    line_cut_ = line_cut_ || length > room;
    line.append(reinterpret_cast<const char*>(first), std::min(length, room));
    if (stop == last) {
      begin_ = end_;
      continue;
    }
    begin_ = static_cast<std::size_t>(stop - buffer_.data()) + 1;
    if (*stop == '\r') {
      // The LF of a CR LF may open the next chunk.
      if (begin_ == end_) {
        Fill();
      }
      if (begin_ == end_ || buffer_[begin_] != '\n') {
        return true;
      }
      ++begin_;
    }
    ++lf_ends_;
    return true;
  }
}

}  // namespace glemu
