// Drawings of many megabytes, beyond what the fuzzers feed: each reader stops at its bound,
// counted by the bytes this process reads from files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "page/process_state.h"
#include "platform/work_folder.h"
#include "preview/dispatch.h"
#include "support/bytes_read.h"
#include "support/temp_dir.h"
#include "support/xar_drawing.h"
#include "tiff/tiff_builder.h"

namespace glemu {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

using test::BytesReadSoFar;

std::string Repeated(std::string_view unit, std::uint64_t bytes) {
  std::string text;
  while (text.size() < bytes) {
    text.append(unit);
  }
  return text;
}

class ReadBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    SetWorkFolderPath(work_.path());
  }
  void TearDown() override { ResetProcessState(); }

  // Bytes read by one extraction of the drawing that write makes, and the extension it gives.
  std::uint64_t BytesRead(const std::string& name,
                          const std::function<void(const std::string&)>& write) {
    const std::string drawing = drawings_ / name;
    write(drawing);
    std::string extension;
    const std::uint64_t before = BytesReadSoFar();
    // A picture beyond the caps is reported in the outcome, not read further.
    ExtractPreview(drawing, extension);
    return BytesReadSoFar() - before;
  }

  test::TempDir work_;
  test::TempDir drawings_;
};

TEST_F(ReadBoundsTest, IllustratorReadingStopsAtItsBounds) {
  if (BytesReadSoFar() == 0) {
    GTEST_SKIP() << "no read count in /proc/self/io";
  }
  const std::string block = "%!PS-Adobe-3.0\n%AI7_Thumbnail: 2048 2048 8\n%%BeginData: 0 Hex\n";
  const auto sparse = [](const std::string& head) {
    return [head](const std::string& p) {
      test::WriteBytes(p, head);
      std::filesystem::resize_file(p, std::uintmax_t{2} << 30);
    };
  };
  const auto text = [](const std::string& content) {
    return [content](const std::string& p) { test::WriteBytes(p, content); };
  };
  struct Case {
    const char* name;
    std::function<void(const std::string&)> write;
    std::uint64_t most;  // bytes the extraction may read
  };
  // The header search reads 5 MiB and one more byte, the XMP search 4 MiB, a block 8.5 MiB
  // after its header.
  const Case cases[] = {
      {"a line that never ends", sparse("%!PS-Adobe-3.0 "), 9 * kMiB + kMiB / 16},
      {"a block line that never ends", sparse(block + "%"), 9 * kMiB},
      {"a block with no end", text(block + Repeated("%FD00FF\n", 32 * kMiB)), 9 * kMiB},
      {"a block of lone CRs", text(block + std::string(32 * kMiB, '\r')), 9 * kMiB},
      {"lone CRs", text(std::string(16 * kMiB, '\r')), 9 * kMiB + kMiB / 16},
      {"a header with no BEGINDATA", sparse(block.substr(0, 44)), 9 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LE(BytesRead("d.ai", c.write), c.most);
  }
}

TEST_F(ReadBoundsTest, XmpNulFloodIsReadOnce) {
  if (BytesReadSoFar() == 0) {
    GTEST_SKIP() << "no read count in /proc/self/io";
  }
  // 4 MiB of NULs after the first 61 lines: the header search and the XMP search each read it
  // once.
  const std::uint64_t read = BytesRead("nul.ai", [](const std::string& p) {
    test::WriteBytes(p, Repeated("%\n", 122) + std::string(8 * kMiB, '\0'));
  });
  EXPECT_LE(read, 9 * kMiB + kMiB / 16);
}

TEST_F(ReadBoundsTest, OverlappingTiffStripsAreNotReadAgain) {
  if (BytesReadSoFar() == 0) {
    GTEST_SKIP() << "no read count in /proc/self/io";
  }
  // 1024 one-row LZW strips that all declare the whole 8 MiB preview as theirs.
  constexpr std::uint32_t kRows = 1024;
  constexpr std::uint32_t kRecord = (std::uint32_t{8} << 20) - 64;
  const std::uint64_t read = BytesRead("strips.xar", [&](const std::string& p) {
    test::TiffBuilder tiff;
    tiff.Image(1, kRows, 8, 1, 1, 5, 1);
    tiff.Add(tiff::kStripOffsets, test::kLong, std::vector<std::uint32_t>(kRows, 0));
    tiff.Add(tiff::kStripByteCounts, test::kLong, std::vector<std::uint32_t>(kRows, kRecord));
    std::vector<std::uint8_t> bytes = tiff.Build();
    bytes.resize(kRecord, 0);
    test::WriteBytes(p, test::XaraDrawing("Xara", {test::XarRecord(64, bytes)}));
  });
  // The drawing's record, the preview file's directory, and its codes at most twice.
  EXPECT_LE(read, 4 * std::uint64_t{kRecord} + kMiB);
}

}  // namespace
}  // namespace glemu
