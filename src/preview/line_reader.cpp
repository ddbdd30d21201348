#include "preview/line_reader.h"

#include <algorithm>

namespace glemu {
namespace {
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
}  // namespace

LineReader::LineReader(const std::string& path) : file_(path), buffer_(kChunkBytes) {}

bool LineReader::Fill() {
  const std::size_t got = file_.ReadAt(offset_, buffer_);
  offset_ += got;
  begin_ = 0;
  end_ = got;
  return got > 0;
}

bool LineReader::Next(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (begin_ == end_ && !Fill()) {
      return any;
    }
    any = true;
    const auto* first = buffer_.data() + begin_;
    const auto* last = buffer_.data() + end_;
    const auto* lf = std::find(first, last, std::uint8_t{'\n'});
    for (const auto* p = first; p != lf;) {
      const auto* cr = std::find(p, lf, std::uint8_t{'\r'});
      const std::size_t room = kMaxLineBytes - line.size();
      const auto length = static_cast<std::size_t>(cr - p);
      cut_ = cut_ || length > room;
      line.append(reinterpret_cast<const char*>(p), std::min(length, room));
      p = cr == lf ? lf : cr + 1;
    }
    if (lf != last) {
      begin_ = static_cast<std::size_t>(lf - buffer_.data()) + 1;
      return true;
    }
    begin_ = end_;
  }
}

}  // namespace glemu
