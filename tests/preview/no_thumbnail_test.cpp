#include "preview/no_thumbnail.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/bitmap.h"
#include "preview/preview_state.h"
#include "support/pil.h"
#include "support/temp_dir.h"

namespace glemu {
namespace {

TEST(NoThumbnail, SavedAsFourBitBmpWithDarkTextAndRedDot) {
  test::TempDir folder;
  const std::string path = folder.File("x.ai.BMP");
  SaveNoThumbnail(path);

  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 30U);
  EXPECT_EQ(bytes[28], 4);  // bits per pixel in the info header

  const auto image = test::ReadWithPil(path);
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.width, 100);
  EXPECT_EQ(image.height, 50);
  EXPECT_EQ(image.mode, "P");
  int dark = 0;
  int red = 0;
  int grey = 0;
  for (const auto& px : image.rgb) {
    const int lo = std::min({px[0], px[1], px[2]});
    const int hi = std::max({px[0], px[1], px[2]});
    dark += hi < 80 ? 1 : 0;
    red += px[0] > 180 && px[1] < 80 && px[2] < 80 ? 1 : 0;
    grey += hi - lo < 24 ? 1 : 0;
  }
  EXPECT_GT(dark, 300);            // two lines of text
  EXPECT_EQ(red, 4);               // the dot of the i, 2 x 2
  EXPECT_GT(grey, 5000 * 9 / 10);  // mostly grey
  // The picture the window shows is the one saved.
  EXPECT_EQ(NoThumbnailPicture().GetPixelFormat(), PixelFormat::pf4bit);
  EXPECT_EQ(NoThumbnailPicture().Palette()->Entries().size(), 16U);
}

// What a person sees: the picture on a page in headless Chromium, scaled up three times.
TEST(NoThumbnail, ShowsInABrowser) {
  test::TempDir folder;
  SaveNoThumbnail(folder.File("n.ai.BMP"));
  {
    std::ofstream page(folder.File("page.htm"));
    page << "<html><body style=\"margin:0;background:#fff\"><img src=\"n.ai.BMP\" width=300>"
            "</body></html>";
  }
  const std::string shot = folder.File("shot.png");
  const std::string command =
      "timeout 120 /usr/bin/chromium --headless --disable-gpu --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync " +
      std::string(::geteuid() == 0 ? "--no-sandbox " : "") + "--user-data-dir='" +
      folder.File("profile") + "' --window-size=320,170 --screenshot='" + shot + "' 'file://" +
      folder.File("page.htm") + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto image = test::ReadWithPil(shot);
  ASSERT_TRUE(image.ok) << image.error;
  int dark = 0;
  int red = 0;
  for (int y = 0; y < 150 && y < image.height; ++y) {
    for (int x = 0; x < 300 && x < image.width; ++x) {
      const auto px = image.At(x, y);
      dark += px[0] < 90 && px[1] < 90 && px[2] < 90 ? 1 : 0;
      red += px[0] > 160 && px[1] < 90 && px[2] < 90 ? 1 : 0;
    }
  }
  EXPECT_GT(dark, 2000);  // the text at three times its size
  EXPECT_GT(red, 10);     // the dot of the i
}

}  // namespace
}  // namespace glemu
