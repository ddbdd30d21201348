#pragma once
// Text lines of a byte source, read in chunks, with a bounded line length.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_source.h"

namespace glemu {

// A line ends at LF, at CR LF, or at a lone CR (Mac files); a CR that closes one chunk and an LF
// that opens the next are one line end. The end is not part of the line. A last line without an
// end counts. A file that cannot be opened has no lines.
class LineReader {
 public:
  // Longest line kept: the bytes of a line past it are read and dropped, and LineCut() says so.
  static constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

  // The source stays the caller's and must outlive the reader.
  explicit LineReader(const ByteSource& source);
  // The next line into line; false at the end of the source.
  bool Next(std::string& line);
  // True when the line last read was longer than kMaxLineBytes.
  bool LineCut() const { return line_cut_; }
  // The 1-based number of the line last read when only LF (alone or after CR) ends a line.
  std::uint64_t LineNumberByLf() const { return lf_before_line_ + 1; }
  // Bytes of the source taken so far.
  std::uint64_t Consumed() const { return offset_ - (end_ - begin_); }

 private:
  bool Fill();
  const ByteSource& source_;
  std::uint64_t offset_ = 0;  // source position of the byte after the buffer
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;  // unread part of the buffer: [begin_, end_)
  std::size_t end_ = 0;
  std::uint64_t lf_ends_ = 0;         // line ends taken so far that hold an LF
  std::uint64_t lf_before_line_ = 0;  // lf_ends_ when the last line began
  bool line_cut_ = false;
};

}  // namespace glemu
