/*
 * Splits a byte source into lines through one reused buffer, keeping the source position and a
 * count of LFs in step with it. Next gathers a single line across refills. NextHolding searches
 * the buffer for a keyword, passes what holds none, then goes back to the start of the matching
 * line so that Next can read it whole.
 */
#include "preview/line_reader.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace glemu {
namespace {
// Small enough that the first lines of a file cost little more than they hold.
constexpr std::size_t kChunkBytes = std::size_t{16} << 10;

const std::uint8_t* LastLineEnd(const std::uint8_t* first, const std::uint8_t* last) {
  const auto size = static_cast<std::size_t>(last - first);
  const auto* cr = static_cast<const std::uint8_t*>(::memrchr(first, '\r', size));
  const auto* lf = static_cast<const std::uint8_t*>(::memrchr(first, '\n', size));
  return std::max(cr, lf);  // nullptr below any hit
}
}  // namespace

LineReader::LineReader(const ByteSource& source, std::uint64_t limit)
    : source_(source), limit_(limit), buffer_(kChunkBytes) {}

// Fill subtracts offset_ from limit_ unsigned, so a limit below offset_ would wrap to a huge room.
void LineReader::SetLimit(std::uint64_t limit) { limit_ = std::max(limit, offset_); }

bool LineReader::Fill() {
  const std::uint64_t room = limit_ - offset_;
  const std::size_t got = source_.ReadAt(
      offset_, std::span(buffer_).first(
                   static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), room))));
  offset_ += got;
  begin_ = 0;
  end_ = got;
  // The kept results are indexes into the old bytes and would point at wrong places in the new
  // ones.
  next_cr_ = kUnknown;
  next_lf_ = kUnknown;
  return got > 0;
}

bool LineReader::FillFrom(std::uint64_t at) {
  offset_ = at;
  return Fill();
}

std::size_t LineReader::Find(std::size_t& cached, char c) {
  // A kept end_ means that no such character is left in the buffer, and holds until the next Fill.
  if (cached == kUnknown || cached < begin_) {
    const void* hit = std::memchr(buffer_.data() + begin_, c, end_ - begin_);
    cached = hit != nullptr
                 ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - buffer_.data())
                 : end_;
  }
  return cached;
}

void LineReader::TakeLfAfterCr() {
  // The LF of a CR LF may open the next chunk.
  if (begin_ == end_) {
    Fill();
  }
  if (begin_ < end_ && buffer_[begin_] == '\n') {
    ++begin_;
    ++lf_ends_;
  }
}

bool LineReader::Next(std::string& line) {
  line.clear();
  line_cut_ = false;
  lf_before_line_ = lf_ends_;
  line_start_ = Consumed();
  bool any = false;
  for (;;) {
    if (begin_ == end_ && !Fill()) {
      return any;
    }
    any = true;
    const std::size_t stop = NextLineEnd();
    const std::size_t room = kMaxLineBytes - line.size();
    const std::size_t length = stop - begin_;
    // A line of exactly kMaxLineBytes is not cut; one more byte makes it so.
    line_cut_ = line_cut_ || length > room;
    line.append(reinterpret_cast<const char*>(buffer_.data() + begin_), std::min(length, room));
    if (stop == end_) {
      begin_ = end_;
      continue;
    }
    begin_ = stop + 1;
    if (buffer_[stop] == '\r') {
      TakeLfAfterCr();
    } else {
      ++lf_ends_;
    }
    return true;
  }
}

void LineReader::Pass(std::size_t to) {
  const std::uint8_t* first = buffer_.data() + begin_;
  const std::uint8_t* last = buffer_.data() + to;
  lf_ends_ += static_cast<std::uint64_t>(std::count(first, last, std::uint8_t{'\n'}));
  if (const std::uint8_t* end = LastLineEnd(first, last); end != nullptr) {
    // With offset_ 100, end_ 40 and the last line end at index 9, the next line begins at 60 + 9 +
    // 1 = 70.
    passed_line_start_ = offset_ - end_ + static_cast<std::uint64_t>(end - buffer_.data()) + 1;
  }
  begin_ = to;
}

bool LineReader::NextHolding(std::string& line, std::string_view keyword,
                             std::uint64_t last_lf_line) {
  passed_line_start_ = Consumed();
  for (;;) {
    if (lf_ends_ >= last_lf_line) {
      return false;
    }
    if (begin_ == end_ && !Fill()) {
      return false;
    }
    // Only lines that begin up to the LF ending line last_lf_line are looked at.
    std::size_t scan_end = end_;
    if (last_lf_line != kNoLimit) {
      // With last_lf_line 5 and lf_ends_ 3, wanted is 2 and the scan stops just past the second
      // LF; with fewer LFs buffered it covers the whole buffer.
      const std::uint64_t wanted = last_lf_line - lf_ends_;
      std::size_t at = begin_;
      for (std::uint64_t k = 0; k < wanted && at < end_; ++k) {
        const void* lf = std::memchr(buffer_.data() + at, '\n', end_ - at);
        if (lf == nullptr) {
          break;
        }
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - buffer_.data()) + 1;
        if (k + 1 == wanted) {
          scan_end = at;
        }
      }
    }
    const char* const data = reinterpret_cast<const char*>(buffer_.data());
    const char* const match = FindKeyword(data + begin_, data + scan_end, keyword);
    if (match == data + scan_end) {
      if (scan_end < end_ || keyword.size() <= 1) {
        Pass(scan_end);
        continue;
      }
      // A keyword may straddle the chunk's end: its last bytes are read again with the next.
      const std::size_t kept = std::min(keyword.size() - 1, end_ - begin_);
      // For "ENDDATA" up to 6 bytes stay unread, since all 7 in the buffer would have matched
      // already.
      Pass(end_ - kept);
      const std::size_t before = end_ - begin_;
      // A refill no longer than the kept tail brought nothing new, so the source has ended; going
      // on would read the same tail forever.
      if (!FillFrom(Consumed()) || end_ <= before) {
        Pass(end_);
        return false;
      }
      continue;
    }
    // The line that holds the match, read from its start unless it is already too long.
    Pass(static_cast<std::size_t>(match - data));
    const std::uint64_t buffer_at = offset_ - end_;
    const bool too_long = Consumed() - passed_line_start_ > kMaxLineBytes;
    if (too_long) {
      // read on from the match to the line's end
    } else if (passed_line_start_ >= buffer_at) {
      // No line end lies between the line's start and the match, so stepping back leaves lf_ends_
      // and the kept Find results right.
      begin_ = static_cast<std::size_t>(passed_line_start_ - buffer_at);
    } else {
      FillFrom(passed_line_start_);
    }
    Next(line);
    passed_line_start_ = Consumed();
    // A line over the cap is dropped even though it holds the keyword, and the search goes on
    // after it.
    if (!too_long && !line_cut_) {
      return true;
    }
  }
}

void LineReader::SkipLineEnds() {
  while (begin_ < end_ && (buffer_[begin_] == '\r' || buffer_[begin_] == '\n')) {
    lf_ends_ += buffer_[begin_] == '\n' ? 1 : 0;
    ++begin_;
  }
}

// Pieces are copied because Fill overwrites the buffer. The length goes on counting once held_ is
// full, which lets WalkTo tell a line over the cap, and begin_ is left on the line end for
// SkipLineEnds to count.
std::uint64_t LineReader::HoldLongLine() {
  held_.clear();
  std::uint64_t length = 0;
  for (;;) {
    if (begin_ == end_ && !Fill()) {
      return length;
    }
    const std::size_t stop = NextLineEnd();
    const std::size_t piece = stop - begin_;
    if (held_.size() < kMaxLineBytes + 1) {
      held_.append(reinterpret_cast<const char*>(buffer_.data() + begin_),
                   std::min(piece, kMaxLineBytes + 1 - held_.size()));
    }
    length += piece;
    begin_ = stop;
    if (stop < end_) {
      return length;
    }
  }
}

}  // namespace glemu
