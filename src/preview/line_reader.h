#pragma once
// Text lines of a file read through positional reads, with a bounded line length.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace glemu {

// A line ends at LF; every CR is dropped (the CR of CR LF and a lone CR alike), so a lone CR
// does not end a line. A last line without LF counts. A file that cannot be opened has no
// lines.
class LineReader {
 public:
  // Longest line kept: the bytes of a line past it are read and dropped, and Cut() says so.
  static constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

  explicit LineReader(const std::string& path);
  // The next line into line; false at the end of the file.
  bool Next(std::string& line);
  // True once any line read so far was longer than kMaxLineBytes.
  bool Cut() const { return cut_; }

 private:
  bool Fill();
  ReadFile file_;
  std::uint64_t offset_ = 0;  // file position of the byte after the buffer
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;  // unread part of the buffer: [begin_, end_)
  std::size_t end_ = 0;
  bool cut_ = false;
};

}  // namespace glemu
