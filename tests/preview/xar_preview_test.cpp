#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/work_folder.h"
#include "preview/extractors.h"
#include "preview/preview_state.h"
#include "tiff/tiff_builder.h"

namespace glemu {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kBlock = 16385;

class XarPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWorkFolderPath(work_.path());
    ClearExtractionFlags();
    PreviewWidth = 0;
    PreviewHeight = 0;
  }
  void TearDown() override { ClearExtractionFlags(); }

  std::string Drawing(const std::string& name, const Bytes& bytes) {
    const std::string path = drawings_ / name;
    test::WriteBytes(path, bytes);
    return path;
  }
  std::string Work(const std::string& name) const { return work_ / name; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Work(name)); }

  test::TempDir work_;
  test::TempDir drawings_;
};

// A GIF header with the given logical screen, padded to length.
Bytes Gif(std::uint16_t width, std::uint16_t height, std::size_t length) {
  Bytes gif = {'G',
               'I',
               'F',
               '8',
               '9',
               'a',
               static_cast<std::uint8_t>(width),
               static_cast<std::uint8_t>(width >> 8),
               static_cast<std::uint8_t>(height),
               static_cast<std::uint8_t>(height >> 8)};
  for (std::size_t i = gif.size(); i < length; ++i) {
    gif.push_back(static_cast<std::uint8_t>(i * 7));
  }
  return gif;
}

Bytes At(std::size_t offset, std::uint8_t probe, const Bytes& preview) {
  Bytes file(offset, 0x11);
  if (file.size() > 31) {
    file[31] = probe;
  }
  file.insert(file.end(), preview.begin(), preview.end());
  if (offset <= 31) {
    file[31] = probe;
  }
  return file;
}

// The block as the extractor must write it: 16385 bytes from start, zeros past the end.
Bytes BlockOf(const Bytes& file, std::size_t start) {
  Bytes block(kBlock, 0);
  for (std::size_t i = 0; i < kBlock && start + i < file.size(); ++i) {
    block[i] = file[start + i];
  }
  return block;
}

TEST_F(XarPreview, ProbeByteChoosesTheGifOffset) {
  struct Case {
    const char* name;
    std::size_t offset;
    std::uint8_t probe;
    std::size_t gif_length;
  };
  const std::vector<Case> cases = {
      {"X at 31: from 65", 65, 'X', 500},
      {"another byte: from 60", 60, 'q', 500},
      {"longer than the block: cut", 60, 0, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = At(c.offset, c.probe, Gif(120, 90, c.gif_length));
    const std::string path = Drawing("plan.xar", file);
    std::string extension = "unchanged";
    ExtractXarPreview(path, extension);
    EXPECT_EQ(extension, ".gif");
    EXPECT_EQ(PreviewWidth, 120);
    EXPECT_EQ(PreviewHeight, 90);
    EXPECT_EQ(test::ReadByteVector(Work("plan.xar.gif")), BlockOf(file, c.offset));
  }
}

TEST_F(XarPreview, FlagSetWritesNothing) {
  const std::string gif = Drawing("a.xar", At(65, 'X', Gif(5, 5, 100)));
  const std::string tif = Drawing("b.xar", At(30, 'I', {'I', 'I', 42, 0}));
  ExtractionDone.xar = true;
  std::string extension;
  ExtractXarPreview(gif, extension);
  EXPECT_EQ(extension, ".gif");
  ExtractXarPreview(tif, extension);
  EXPECT_EQ(extension, ".bmp");
  EXPECT_TRUE(std::filesystem::is_empty(work_.path()));
  EXPECT_EQ(PreviewWidth, 0);
}

// Mode, size and the colour of pixel (0, 0) as Pillow reads the file.
std::string PillowReads(const std::string& path) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "i = Image.open(sys.argv[1]); "
      "print(i.format, i.mode, i.size, i.convert('RGB').getpixel((0, 0)))\" '" +
      path + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[256];
  while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    out += buffer;
  }
  return out;
}

TEST_F(XarPreview, TiffPreviewBecomesAnEightBitBmp) {
  Bytes pixels;
  for (int i = 0; i < 20 * 15; ++i) {
    pixels.insert(pixels.end(), {255, 0, 0});  // red: a halftone colour, kept exactly
  }
  const Bytes tiff = test::TiffBuilder().Image(20, 15, 8, 3, 2, 1, 15).Strips({pixels}).Build();
  const Bytes file = At(30, 'I', tiff);
  const std::string path = Drawing("t.xar", file);
  std::string extension;
  ExtractXarPreview(path, extension);
  EXPECT_EQ(extension, ".BMP");
  EXPECT_EQ(PreviewWidth, 20);
  EXPECT_EQ(PreviewHeight, 15);
  EXPECT_EQ(test::ReadByteVector(Work("t.xar.tif")), BlockOf(file, 30));
  EXPECT_EQ(PillowReads(Work("t.xar.BMP")), "BMP P (20, 15) (255, 0, 0)\n");
  struct stat upper {};
  struct stat lower {};
  ASSERT_EQ(stat(Work("t.xar.BMP").c_str(), &upper), 0);
  ASSERT_EQ(stat(Work("t.xar.bmp").c_str(), &lower), 0);
  EXPECT_EQ(upper.st_ino, lower.st_ino);

  // A block the loader cannot read gives a 1 x 1 picture and that preview size.
  const std::string broken = Drawing("u.xar", At(30, 'I', {'I', 'I', 42, 0}));
  ExtractXarPreview(broken, extension);
  EXPECT_EQ(extension, ".BMP");
  EXPECT_EQ(PreviewWidth, 0);  // an empty directory: 0 x 0
  EXPECT_TRUE(Exists("u.xar.BMP"));
}

// Xara-signed files: the GIF is found in its record when the table's offset misses it.
TEST_F(XarPreview, XaraRecordWalk) {
  const Bytes signature = {'X', 'A', 'R', 'A', 0xA3, 0xA3, 0x0D, 0x0A};
  auto record = [](std::uint32_t tag, const Bytes& data) {
    Bytes r = {static_cast<std::uint8_t>(tag),
               0,
               0,
               0,
               static_cast<std::uint8_t>(data.size()),
               static_cast<std::uint8_t>(data.size() >> 8),
               0,
               0};
    r.insert(r.end(), data.begin(), data.end());
    return r;
  };
  Bytes header = {'C', 'X', 'N'};
  header.resize(15, 0);
  header.insert(header.end(), {'X', 'a', 'r', 'a', ' ', 'L', 'X', 0, '1', 0, '2', 0});
  Bytes with_gif = signature;
  for (const Bytes& r : {record(2, header), record(61, Gif(33, 44, 300)), record(40, {})}) {
    with_gif.insert(with_gif.end(), r.begin(), r.end());
  }
  ASSERT_EQ(with_gif[31], 'X');
  std::string extension;
  ExtractXarPreview(Drawing("walk.xar", with_gif), extension);
  EXPECT_EQ(extension, ".gif");
  const std::size_t gif_at = 8 + 8 + header.size() + 8;
  EXPECT_EQ(test::ReadByteVector(Work("walk.xar.gif")), BlockOf(with_gif, gif_at));
  EXPECT_EQ(PreviewWidth, 33);

  Bytes without = signature;
  for (const Bytes& r : {record(2, header), record(40, {}), record(61, Gif(1, 1, 20))}) {
    without.insert(without.end(), r.begin(), r.end());
  }
  extension = "x";
  ExtractXarPreview(Drawing("none.xar", without), extension);
  EXPECT_EQ(extension, ".gif");
  EXPECT_FALSE(Exists("none.xar.gif"));
}

TEST_F(XarPreview, Samples) {
  const std::filesystem::path dir = std::filesystem::path(GLEMU_SAMPLES_DIR) / "xar";
  if (!std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "no samples at " << dir;
  }
  struct Sample {
    const char* name;
    std::size_t gif_at;  // 0: no preview
    std::uint16_t width;
    std::uint16_t height;
  };
  const std::vector<Sample> samples = {
      {"OneLine.xar", 65, 126, 105},     {"RedStar.xar", 65, 110, 127},
      {"Test00.xar", 70, 80, 127},       {"Broken Butt Cap.xar", 69, 126, 47},
      {"A4 Portrait.xar", 70, 128, 128}, {"currentlysupported20100507.xar", 61, 81, 123},
      {"sample1.xar", 0, 0, 0},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    const std::string path = (dir / s.name).string();
    ASSERT_TRUE(std::filesystem::exists(path));
    std::string extension;
    ExtractXarPreview(path, extension);
    EXPECT_EQ(extension, ".gif");
    const std::string preview = Work(std::string(s.name) + ".gif");
    if (s.gif_at == 0) {
      EXPECT_FALSE(std::filesystem::exists(preview));
      continue;
    }
    EXPECT_EQ(test::ReadByteVector(preview), BlockOf(test::ReadByteVector(path), s.gif_at));
    EXPECT_EQ(PreviewWidth, s.width);
    EXPECT_EQ(PreviewHeight, s.height);
    EXPECT_EQ(PillowReads(preview).substr(0, 4), "GIF ");
  }
}

}  // namespace
}  // namespace glemu
