#include "preview/line_reader.h"

#include <algorithm>

namespace glemu {
namespace {
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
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
    const auto* stop =
        std::find_if(first, last, [](std::uint8_t c) { return c == '\n' || c == '\r'; });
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
