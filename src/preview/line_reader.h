#pragma once
// Text lines of a byte source, read in chunks, with a bounded line length and a byte limit the
// reader never reads past.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_source.h"
#include "preview/keyword.h"

namespace glemu {

// A line ends at LF, at CR LF, or at a lone CR (Mac files); a CR that closes one chunk and an LF
// that opens the next are one line end. The end is not part of the line. A last line without an
// end counts. A file that cannot be opened has no lines. The reader takes the source to end at
// its limit.
class LineReader {
 public:
  // Longest line kept: the bytes of a line past it are read and dropped, and LineCut() says so.
  static constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
  static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

  // The source stays the caller's and must outlive the reader. No byte at or past limit is read.
  LineReader(const ByteSource& source, std::uint64_t limit);
  // Moves the limit; it never falls below the bytes already taken from the source.
  void SetLimit(std::uint64_t limit);

  // The next line into line; false at the end of the source.
  bool Next(std::string& line);
  // The next line that holds keyword (upper-case ASCII, matched in any case; see FindKeyword)
  // and is not longer than kMaxLineBytes, into line; the lines before it are passed at memchr
  // speed. Only lines that begin within the first last_lf_line lines counted by LF are looked
  // at: false once the next line begins past them, or at the end of the source.
  bool NextHolding(std::string& line, std::string_view keyword,
                   std::uint64_t last_lf_line = kNoLimit);

  enum class Walk : std::uint8_t { kFound, kCut, kEnd };
  // Reads lines up to the first that holds keyword (as NextHolding matches it), giving each line
  // before it to on_line as a view valid during the call; a run of empty lines is passed over
  // without calls. kCut when a line longer than kMaxLineBytes comes first (the walk stops
  // there), kEnd when the source ends first.
  template <typename OnLine>
  Walk WalkTo(std::string_view keyword, OnLine&& on_line);

  // True when the line last read was longer than kMaxLineBytes.
  bool LineCut() const { return line_cut_; }
  // The 1-based number of the line last read when only LF (alone or after CR) ends a line.
  std::uint64_t LineNumberByLf() const { return lf_before_line_ + 1; }
  // Where the line last read begins in the source.
  std::uint64_t LineStart() const { return line_start_; }
  // Bytes of the source taken so far.
  std::uint64_t Consumed() const { return offset_ - (end_ - begin_); }

 private:
  static constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t kShortLine = 8;

  bool Fill();
  // Refills the buffer from the source position at.
  bool FillFrom(std::uint64_t at);
  // The buffer index of the next c at or after begin_, end_ when none; each memchr result is kept
  // until begin_ passes it, so that no byte is searched twice for the same character.
  std::size_t Find(std::size_t& cached, char c);
  std::size_t NextLineEnd() { return std::min(Find(next_cr_, '\r'), Find(next_lf_, '\n')); }
  // Takes the buffered bytes up to index to, counting their LFs and noting where the line that
  // holds index to begins.
  void Pass(std::size_t to);
  void SkipLineEnds();
  // Takes the LF of a CR LF after a CR just taken.
  void TakeLfAfterCr();
  // A line from begin_ that goes on past the buffer, gathered into held_ up to the cap and read to
  // its end: its length.
  std::uint64_t HoldLongLine();

  const ByteSource& source_;
  std::uint64_t limit_;
  std::uint64_t offset_ = 0;  // source position of the byte after the buffer
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;  // unread part of the buffer: [begin_, end_)
  std::size_t end_ = 0;
  std::size_t next_cr_ = kUnknown;  // Find's kept results
  std::size_t next_lf_ = kUnknown;
  std::uint64_t lf_ends_ = 0;         // line ends taken so far that hold an LF
  std::uint64_t lf_before_line_ = 0;  // lf_ends_ when the last line began
  std::uint64_t line_start_ = 0;
  std::uint64_t passed_line_start_ = 0;  // where the line at begin_ begins, after Pass
  std::string held_;                     // a line of WalkTo that spans chunks
  bool line_cut_ = false;
};

template <typename OnLine>
LineReader::Walk LineReader::WalkTo(std::string_view keyword, OnLine&& on_line) {
  const char* const data = reinterpret_cast<const char*>(buffer_.data());
  std::size_t match = kUnknown;  // FindKeyword's result in the buffer, kept until passed
  bool short_lines = false;      // the line before was shorter than kShortLine
  for (;;) {
    SkipLineEnds();
    if (begin_ == end_) {
      if (!Fill()) {
        return Walk::kEnd;
      }
      match = kUnknown;
      continue;
    }
    if (match == kUnknown || match < begin_) {
      match = static_cast<std::size_t>(FindKeyword(data + begin_, data + end_, keyword) - data);
    }
    // Short lines are looked through byte by byte: a memchr call costs more than they hold.
    std::size_t stop = begin_;
    if (short_lines) {
      const std::size_t last = std::min(end_, begin_ + kShortLine);
      while (stop < last && buffer_[stop] != '\r' && buffer_[stop] != '\n') {
        ++stop;
      }
      if (stop == last) {
        stop = NextLineEnd();
      }
    } else {
      stop = NextLineEnd();
    }
    short_lines = stop - begin_ < kShortLine;
    if (stop < end_) {
      const std::size_t start = begin_;
      begin_ = stop;
      if (match < stop) {
        return Walk::kFound;
      }
      on_line(std::string_view(data + start, stop - start));
      continue;
    }
    const bool holds = match < end_;
    const std::uint64_t length = HoldLongLine();
    match = kUnknown;
    if (length > kMaxLineBytes) {
      return Walk::kCut;
    }
    if (holds || ContainsKeyword(held_, keyword)) {
      return Walk::kFound;
    }
    on_line(std::string_view(held_));
  }
}

}  // namespace glemu
