// Drawings whose preview picture lies beyond the caps of picture_caps.h, through the dispatch
// as a refresh calls it: each gets the no-thumbnail picture and an error naming it, and no
// large file is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "page/process_state.h"
#include "platform/bitmap.h"
#include "platform/work_folder.h"
#include "preview/dispatch.h"
#include "preview/no_thumbnail.h"
#include "preview/preview_state.h"
#include "support/cmx_drawing.h"
#include "support/temp_dir.h"
#include "tiff/tiff_builder.h"

namespace glemu {
namespace {

// The size stands only in the thumbnail comment. The data is 1548 hex digits, 774 bytes, whatever
// width and height say, so a 4096 x 4096 picture is claimed by a file of under 2 KB.
std::string AiDrawing(int width, int height) {
  std::string hex(1542, '0');
  hex += "fdff07";
  return "%!PS-Adobe-3.0\n%AI7_Thumbnail: " + std::to_string(width) + " " + std::to_string(height) +
         " 8\n%%BeginData: 9 Hex Bytes\n%" + hex + "\n%%EndData\n";
}

// A Xara drawing whose TIFF preview (directory first) starts at byte 30.
std::string XaraDrawing(std::uint32_t width, std::uint32_t height, std::uint32_t samples) {
  // One strip of 64 bytes serves any size, so the large picture exists only in the directory's
  // fields.
  const std::vector<std::uint8_t> tiff = test::TiffBuilder()
                                             .Image(width, height, 8, samples, 2, 1, 0)
                                             .Strips({std::vector<std::uint8_t>(64, 0x80)})
                                             .Build();
  // Zeros here mean that the file has no Xara signature, and byte 31 falls on the second byte of
  // the TIFF's byte order mark.
  std::string file(30, '\0');
  file.append(tiff.begin(), tiff.end());
  return file;
}

TEST(PreviewCaps, PicturesBeyondTheCapsGetTheNoThumbnailPictureAndAnError) {
  const test::TempDir work;
  const test::TempDir drawings;
  ResetProcessState();
  SetWorkFolderPath(work.path());
  struct Case {
    const char* name;
    std::string content;
    const char* preview;  // the no-thumbnail picture's name
  };
  const Case cases[] = {
      {"thumb.ai", AiDrawing(4096, 4096), "thumb.ai.BMP"},
      {"plan.xar", XaraDrawing(4096, 4096, 4), "plan.xar.BMP"},
      {"wide.xar", XaraDrawing(2049, 2048, 1), "wide.xar.BMP"},
      {"logo.cmx", test::CmxDrawing(4096, 4096, 8, 0xFFFFFFFF, 0, 100), "logo.cmx.bmp"},
  };
  const std::vector<std::uint8_t> no_thumbnail = NoThumbnailPicture().SaveToBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string drawing = drawings / c.name;
    test::WriteBytes(drawing, c.content);
    std::string extension;
    const std::string report = ExtractPreview(drawing, extension).reason;
    EXPECT_EQ(report.rfind(std::string(c.name) + ": ", 0), 0u) << report;
    EXPECT_NE(report.find("pixels"), std::string::npos) << report;
    EXPECT_EQ(test::ReadByteVector(work / c.preview), no_thumbnail);
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
      EXPECT_LT(entry.file_size(), 20000u) << entry.path();
    }
  }
  ResetProcessState();
}

}  // namespace
}  // namespace glemu
