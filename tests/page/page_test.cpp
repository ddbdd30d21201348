#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "page/fixed_window.h"
#include "page/page_writer.h"
#include "page/process_state.h"
#include "page/refresh.h"
#include "page/safe_form.h"
#include "platform/bmp_headers.h"
#include "platform/message_text.h"
#include "platform/sha256.h"
#include "platform/work_folder.h"
#include "preview/preview_budget.h"
#include "preview/preview_state.h"
#include "support/ai_drawing.h"
#include "support/cdr_drawing.h"
#include "support/cmx_drawing.h"
#include "support/pil.h"
#include "support/pil_make.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/xar_drawing.h"
#include "tiff/tiff_builder.h"

namespace glemu {
namespace {

using test::Exists;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

const std::string kHead =
    "<html><head>\n\r<META HTTP-EQUIV=\"expires\" CONTENT=\"0\">\n\r<META HTTP-EQUIV=\"pragma\" "
    "CONTENT=\"NO-CACHE\">\n\r<meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=utf-8\">\n\r<style>table{table-layout:fixed}img{max-width:100%;height:auto}"
    "font{overflow-wrap:anywhere}</style>\n\r</head><body bgcolor=\"#D0D0D0\">\n\r\r\n";
const std::string kEnd = "</body></html>\r\n";
const std::string kGridStart =
    "<table border=\"0\" width=\"100%\" cellspacing=\"5\" cellpadding=\"5\"><tr>\n\r";
// Closes one row and opens the next. When the last row is full, the break still comes, and
// kGridEnd then closes an empty row.
const std::string kRowBreak = "</tr>\n\r<tr>";
const std::string kGridEnd = "</tr></table>\n\r";

std::string Heading(const std::string& mask) {
  return "<table border=\"0\" width=\"100%\" bgcolor=\"#FFFFFF\"><td>" + mask +
         " Files</td></table><br>";
}
// Inserts its arguments as they stand, so callers pass text that is already escaped for a URL or
// for HTML. An empty attribute leaves two spaces in "<img  border", which the page bytes must
// match.
std::string Cell(const std::string& href, const std::string& attribute, const std::string& src,
                 const std::string& caption) {
  return "\t<td width=\"25%\" valign=\"bottom\" align=\"center\"><a href=\"" + href + "\"><img " +
         attribute + " border=\"0\" src=\"" + src + "\"><br><font size=\"2\" face=\"Tahoma\">" +
         caption + "</font></a></td>\r\n";
}

// Keeps the page that the page writer hands on once it is written.
struct KeepPage final : RefreshObserver {
  KeepPage() { SetRefreshObserver(this); }
  KeepPage(const KeepPage&) = delete;
  KeepPage& operator=(const KeepPage&) = delete;
  ~KeepPage() override { SetRefreshObserver(nullptr); }
  void Listed(std::size_t /*drawings*/) override {}
  void DrawingDone(const PageModel& /*page*/) override {}
  void PageDone(PageModel&& done) override { page = std::move(done); }
  PageModel page;
};

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied because the setenv below may invalidate the pointer from getenv. An
    // unset variable is kept as "", which TearDown turns back into an unset one.
    saved_temp_ = std::getenv("temp") ? std::getenv("temp") : "";
    ::setenv("temp", temp.path().c_str(), 1);
    // Only the path is formed here. The folder appears with the first refresh, which lets a test
    // put a link or a folder with other permissions in its place beforehand.
    work = temp / "_Glemu";
    window.folder = drawings.path();
    // A start value that is no folder path, so that a status set by a refresh can be told from one
    // left alone.
    window.status = "(none)";
    ResetProcessState();
  }
  void TearDown() override {
    ResetProcessState();
    if (saved_temp_.empty()) {
      ::unsetenv("temp");
    } else {
      ::setenv("temp", saved_temp_.c_str(), 1);
    }
  }
  // Reads the file again on each call. A test that compares two refreshes must keep the first
  // result in a string, because the second refresh replaces the file.
  std::string Page() const { return ReadBytes(work + "/index.htm"); }
  std::string D(const std::string& name) const { return drawings / name; }
  std::string W(const std::string& name) const { return work + "/" + name; }

  TempDir temp;
  // Kept apart from temp so that the work folder and its previews never lie in the folder being
  // listed.
  TempDir drawings;
  std::string work;
  FixedWindow window;

 private:
  std::string saved_temp_;
};

// The CorelDRAW section comes after the AI one, written as the others are, its drawings matched
// by extension in any letter case: a RIFF drawing's DISP bitmap, a zip's PNG, and a file that is
// no drawing with the no-thumbnail picture. A folder without any gives the no-files cell.
TEST_F(PageTest, CorelDrawSectionFollowsTheAiSection) {
  const auto bmp = test::PilPicture("BMP", 6, 4, "{}", "RGB", true);
  const auto png = test::PilPicture("PNG", 8, 5);
  WriteBytes(D("A.CDR"), test::CdrWithPreview(std::string(bmp.begin(), bmp.end())));
  WriteBytes(D("b.cdr"),
             test::ZipArchive({{"previews/thumbnail.png", std::string(png.begin(), png.end())}}));
  WriteBytes(D("c.Cdr"), "not a drawing");
  WriteBytes(D("d.ai"), "not a drawing");
  WriteBytes(D("e.cdrx"), "");
  window.xar = false;
  window.cmx = false;
  window.ai = true;
  window.cdr = true;
  window.scale = 200;
  EXPECT_TRUE(ShellTreeView1Change(window).empty());
  EXPECT_EQ(Page(), kHead + Heading("*.AI") + kGridStart +
                        Cell(D("d.ai"), "width=\"200\" height=\"100\"", W("d.ai.BMP"), "d.ai") +
                        kGridEnd + Heading("*.CDR") + kGridStart +
                        Cell(D("A.CDR"), "width=\"12\" height=\"8\"", W("A.CDR.bmp"), "A.CDR") +
                        Cell(D("b.cdr"), "width=\"16\" height=\"10\"", W("b.cdr.png"), "b.cdr") +
                        Cell(D("c.Cdr"), "width=\"200\" height=\"100\"", W("c.Cdr.bmp"), "c.Cdr") +
                        kGridEnd + kEnd);
  EXPECT_EQ(test::ReadByteVector(W("A.CDR.bmp")), bmp);
  EXPECT_EQ(test::ReadByteVector(W("b.cdr.png")), png);
  EXPECT_TRUE(ExtractionDone.ai && ExtractionDone.cdr);

  window.folder = temp.path();
  ShellTreeView1Change(window);
  EXPECT_NE(Page().find(Heading("*.CDR") + kGridStart +
                        "<td><B><p align=\"center\">no *.CDR Files found</p></B></td>\r\n" +
                        kGridEnd + kEnd),
            std::string::npos);
}

TEST_F(PageTest, FolderPageIsByteExact) {
  WriteBytes(D("plan.xar"), "");
  WriteBytes(D("PLAN2.CMX"), "not a drawing");
  std::filesystem::create_directory(D("sub.cmx"));
  WriteBytes(D("a&b <c> \"d\" #1 50%.cmx"), "");
  WriteBytes(D("\xc3\xbc"
               "ber.cmx"),
             "");

  const KeepPage kept;
  ShellTreeView1Change(window);

  const std::string odd_url = "a&amp;b &lt;c&gt; &quot;d&quot; %231 50%25.cmx";
  const std::string expected =
      kHead + Heading("*.XAR") + kGridStart +
      Cell(D("plan.xar"), "", W("plan.xar.gif"), "plan.xar") + kGridEnd + Heading("*.CMX") +
      kGridStart +
      Cell(D(odd_url), "", W(odd_url + ".bmp"), "a&amp;b &lt;c&gt; &quot;d&quot; #1 50%.cmx") +
      Cell(D("PLAN2.CMX"), "", W("PLAN2.CMX.bmp"), "PLAN2.CMX") +
      Cell(D("sub.cmx"), "", W("sub.cmx.bmp"), "sub.cmx") +
      Cell(D("\xc3\xbc"
             "ber.cmx"),
           "",
           W("\xc3\xbc"
             "ber.cmx.bmp"),
           "\xc3\xbc"
           "ber.cmx") +
      kRowBreak + kGridEnd + kEnd;
  EXPECT_EQ(Page(), expected);
  EXPECT_EQ(RenderPage(kept.page), expected);
  EXPECT_EQ(window.navigations, std::vector<std::string>{W("index.htm")});
  EXPECT_EQ(window.status, drawings.path() + "/");
  // Drawings without a usable preview show the no-thumbnail picture under their cell's name.
  for (const char* name : {"PLAN2.CMX.bmp", "sub.cmx.bmp",
                           "\xc3\xbc"
                           "ber.cmx.bmp"}) {
    const test::PilImage image = test::ReadWithPil(W(name));
    EXPECT_TRUE(image.ok) << name;
    EXPECT_EQ(image.width, 100) << name;
    EXPECT_EQ(image.height, 50) << name;
  }
}

TEST_F(PageTest, FoldersNamedLikeDrawingsShowTheNoThumbnailPicture) {
  std::filesystem::create_directory(D("sub.xar"));
  std::filesystem::create_directory(D("sub.cmx"));
  ShellTreeView1Change(window);
  for (const char* name : {"sub.xar.gif", "sub.cmx.bmp"}) {
    const test::PilImage image = test::ReadWithPil(W(name));
    // The placeholder holds BMP data even under a .gif name, so the format is read from the
    // content and not from the extension.
    EXPECT_EQ(image.format, "BMP") << name;
    EXPECT_EQ(image.width, 100) << name;
  }
}

TEST_F(PageTest, RowsFollowTheColumnCount) {
  struct Case {
    int files;
    int columns;
    std::vector<int> breaks_after;  // cell numbers followed by a row break
  };
  // A break follows each cell whose number is a multiple of the column count, the last cell
  // included: 8 files in 4 columns break after 4 and 8, while 5 files break after 4 only.
  const Case cases[] = {{8, 4, {4, 8}}, {5, 4, {4}}, {3, 1, {1, 2, 3}}, {0, 4, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.files) + " files, " + std::to_string(c.columns) + " columns");
    // Each case gets its own folder, because names such as f1.cmx recur and files of an earlier
    // case would add cells.
    TempDir folder;
    window.folder = folder.path();
    window.columns = c.columns;
    window.xar = false;
    std::string cells;
    // The counts stay below 10, so that the order by name equals the order by number; f10 would
    // sort before f2.
    for (int i = 1; i <= c.files; ++i) {
      const std::string name = "f" + std::to_string(i) + ".cmx";
      WriteBytes(folder / name, test::CmxDrawing(4, 4));
      cells += Cell(folder / name, "", W(name + ".bmp"), name);
      for (int b : c.breaks_after) {
        cells += (b == i) ? kRowBreak : "";
      }
    }
    ShellTreeView1Change(window);
    // An empty section keeps its heading and grid, with one message cell in place of the drawings
    // and no row break.
    const std::string grid =
        c.files == 0
            ? kGridStart + "<td><B><p align=\"center\">no *.CMX Files found</p></B></td>\r\n" +
                  kGridEnd
            : kGridStart + cells + kGridEnd;
    EXPECT_EQ(Page(), kHead + Heading("*.CMX") + grid + kEnd);
  }
}

TEST_F(PageTest, SizeAttributesFollowEachPreview) {
  WriteBytes(D("a.cmx"), test::CmxDrawing(100, 80));
  WriteBytes(D("b.cmx"), test::CmxDrawing(101, 75));
  window.xar = false;
  window.scale = 110;
  const KeepPage kept;
  ShellTreeView1Change(window);
  const std::string at110 = Page();
  EXPECT_EQ(RenderPage(kept.page), at110);
  // Each cell has the size its extraction gave.
  ASSERT_EQ(kept.page.sections.size(), 1U);
  ASSERT_EQ(kept.page.sections[0].cells.size(), 2U);
  EXPECT_EQ(kept.page.sections[0].cells[1].picture_width, 101);
  EXPECT_EQ(kept.page.sections[0].cells[1].picture_height, 75);
  EXPECT_EQ(kept.page.sections[0].cells[1].size, (ShownSize{111, 82}));
  EXPECT_NE(at110.find("<img width=\"110\" height=\"88\" border"), std::string::npos);
  EXPECT_NE(at110.find("<img width=\"111\" height=\"82\" border"), std::string::npos);

  // A view change names the existing previews; each entry keeps its own size.
  std::filesystem::remove(W("a.cmx.bmp"));
  window.scale = 50;
  SpinEdit1Change(window);
  const std::string at50 = Page();
  EXPECT_NE(at50.find("<img width=\"50\" height=\"40\" border"), std::string::npos);
  EXPECT_NE(at50.find("<img width=\"50\" height=\"37\" border"), std::string::npos);
  EXPECT_FALSE(Exists(W("a.cmx.bmp"))) << "a view change must not extract again";

  // A new selection extracts again.
  ShellTreeView1Change(window);
  EXPECT_TRUE(Exists(W("a.cmx.bmp")));
}

// A flag is set when its section is written, whatever the section found, and a section that is
// switched off leaves its flag alone.
TEST_F(PageTest, FlagsFollowTheSectionsWritten) {
  WriteBytes(D("x.cmx"), test::CmxDrawing(4, 4));
  window.xar = window.cmx = window.ai = false;
  window.status = "before";
  // With no section on, the page is still written and shown, but the status text stays as it was.
  SB1Click(window);
  EXPECT_EQ(Page(), kHead + kEnd);
  EXPECT_EQ(window.status, "before");
  EXPECT_FALSE(ExtractionDone.xar || ExtractionDone.cmx || ExtractionDone.ai);
  EXPECT_EQ(window.navigations.size(), 1U);

  window.cmx = true;
  SB1Click(window);
  EXPECT_TRUE(ExtractionDone.cmx);
  EXPECT_FALSE(ExtractionDone.xar);
  window.xar = true;
  SB1Click(window);
  EXPECT_TRUE(ExtractionDone.xar);  // set for a section that found no files, too
  // A new selection ends with flags only for the two sections that are on; ai was off throughout.
  ShellTreeView1Change(window);
  EXPECT_TRUE(ExtractionDone.xar && ExtractionDone.cmx && !ExtractionDone.ai);
}

// Both drawings map to the preview name x.cmx.bmp in the one work folder. If the damaged one left
// the file alone, the 30-pixel picture from the first folder would appear under its name.
TEST_F(PageTest, ASameNamedDrawingNeverShowsAnEarlierPreview) {
  TempDir a;
  TempDir b;
  WriteBytes(a / "x.cmx", test::CmxDrawing(30, 20));
  WriteBytes(b / "x.cmx", "damaged");
  window.xar = false;
  window.folder = a.path();
  ShellTreeView1Change(window);
  EXPECT_EQ(test::ReadWithPil(W("x.cmx.bmp")).width, 30);
  window.folder = b.path();
  ShellTreeView1Change(window);
  const test::PilImage shown = test::ReadWithPil(W("x.cmx.bmp"));
  EXPECT_EQ(shown.width, 100);
  EXPECT_EQ(shown.height, 50);
}

// Issue seen: a drawing added to a folder after its first refresh showed the same-named
// drawing's preview of an earlier folder.
TEST_F(PageTest, ADrawingAddedSinceTheSelectionShowsItsOwnPicture) {
  TempDir a;
  TempDir b;
  WriteBytes(a / "x.cmx", test::CmxDrawing(30, 20));
  window.xar = false;
  window.folder = a.path();
  ShellTreeView1Change(window);
  window.folder = b.path();
  // This refresh finds no drawing, yet it marks the CMX section as extracted, while x.cmx.bmp from
  // the first folder may still lie in the work folder.
  ShellTreeView1Change(window);
  WriteBytes(b / "x.cmx", test::CmxDrawing(50, 40));
  window.scale = 200;
  // The new drawing has no record from the selection, so this view change has to extract it
  // instead of naming the old file.
  SpinEdit1Change(window);
  // The recorded 50 x 40 at 200% gives 100 x 80. The 30 x 20 picture would have given 60 x 40.
  EXPECT_EQ(Page(), kHead + Heading("*.CMX") + kGridStart +
                        Cell(b / "x.cmx", "width=\"100\" height=\"80\"", W("x.cmx.bmp"), "x.cmx") +
                        kGridEnd + kEnd);
  EXPECT_EQ(test::ReadWithPil(W("x.cmx.bmp")).width, 50);
}

// Where the Python checker of pages in Chromium lies: beside this file.
std::string PageImagesScript() {
  return (std::filesystem::path(__FILE__).parent_path() / "page_images.py").string();
}

// Xara previews of every kind, named on the first refresh and on a flag-set one, with the sizes
// of their own pictures; Chromium loads every image at the size in its attributes.
TEST_F(PageTest, XaraPreviewsOnTheFirstAndALaterRefresh) {
  const std::vector<std::uint8_t> gif = test::PilPicture("GIF", 40, 30, "{}", "P");
  const std::vector<std::uint8_t> big_gif = test::PilPicture("GIF", 200, 150, "{}", "RGB", true);
  const std::vector<std::uint8_t> jpeg =
      test::PilPicture("JPEG", 180, 120, "{'quality': 95}", "RGB", true);
  const std::vector<std::uint8_t> png = test::PilPicture("PNG", 64, 48, "{}", "RGBA");
  const std::vector<std::uint8_t> bmp = test::PilPicture("BMP", 33, 21);
  // An empty result means the helper could not make that picture; going on would test drawings
  // without any preview.
  ASSERT_FALSE(gif.empty() || big_gif.empty() || jpeg.empty() || png.empty() || bmp.empty());
  std::vector<std::uint8_t> old_gif(65, 0x11);  // a file without the signature: GIF at 65
  // Byte 31 lies inside the filler here and is set to something other than the 'I' that the TIFF
  // case below has at the same place.
  old_gif[31] = 'X';
  old_gif.insert(old_gif.end(), gif.begin(), gif.end());
  std::vector<std::uint8_t> pixels(std::size_t{20} * 15 * 3, 0);
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = 255;
  }
  std::vector<std::uint8_t> old_tiff(30, 0x11);  // a TIFF at 30
  const std::vector<std::uint8_t> tiff =
      test::TiffBuilder().Image(20, 15, 8, 3, 2, 1, 15).Strips({pixels}).Build();
  old_tiff.insert(old_tiff.end(), tiff.begin(), tiff.end());
  // This must follow the insert, since the filler alone ends at index 29. Index 31 is the second
  // byte of the TIFF, which starts at 30, and a little-endian TIFF header has 'I' there as well.
  old_tiff[31] = 'I';
  using test::XaraDrawing;
  using test::XarRecord;
  // The page expects an extension for each source: record 60 gives .bmp, 61 .gif, 62 .jpg and 63
  // .png, while the old TIFF preview becomes an upper-case .BMP. The empty g.xar gets the
  // placeholder under .gif.
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
      {"a.xar", old_gif},
      {"b.xar", old_tiff},
      {"c.xar", XaraDrawing("Xara Designer Pro X", {XarRecord(62, jpeg)})},
      {"d.xar", XaraDrawing("Xara Xtreme", {XarRecord(63, png)})},
      {"e.xar", XaraDrawing("Xara X", {XarRecord(60, bmp)})},
      {"f.xar", XaraDrawing("Xara X", {XarRecord(61, big_gif)})},
      {"g.xar", {}},
  };
  for (const auto& [name, bytes] : files) {
    WriteBytes(D(name), bytes);
  }
  window.cmx = false;
  window.columns = 4;
  // Builds the expected page for one scale from the pictures' own sizes, so both refreshes are
  // held to the same cells and differ only in their attributes. The break after d.xar follows from
  // the four columns.
  const auto page = [&](int scale) {
    // Integer division cuts fractions off as the page does: 33 x 21 at 150% is 49.5 x 31.5 and
    // becomes 49 x 31.
    const auto attr = [scale](int w, int h) {
      return "width=\"" + std::to_string(w * scale / 100) + "\" height=\"" +
             std::to_string(h * scale / 100) + "\"";
    };
    return kHead + Heading("*.XAR") + kGridStart +
           Cell(D("a.xar"), attr(40, 30), W("a.xar.gif"), "a.xar") +
           Cell(D("b.xar"), attr(20, 15), W("b.xar.BMP"), "b.xar") +
           Cell(D("c.xar"), attr(180, 120), W("c.xar.jpg"), "c.xar") +
           Cell(D("d.xar"), attr(64, 48), W("d.xar.png"), "d.xar") + kRowBreak +
           Cell(D("e.xar"), attr(33, 21), W("e.xar.bmp"), "e.xar") +
           Cell(D("f.xar"), attr(200, 150), W("f.xar.gif"), "f.xar") +
           Cell(D("g.xar"), attr(100, 50), W("g.xar.gif"), "g.xar") + kGridEnd + kEnd;
  };
  window.scale = 150;
  ShellTreeView1Change(window);
  EXPECT_EQ(Page(), page(150));
  // Kept under another name because the next refresh replaces index.htm. The image paths are
  // absolute, so the copy still finds its pictures.
  std::filesystem::copy_file(W("index.htm"), temp / "first.htm");

  // A view change names every preview from its record: the drawings are not read again.
  for (const auto& [name, bytes] : files) {
    WriteBytes(D(name), "damaged since");
  }
  window.scale = 200;
  SpinEdit1Change(window);
  EXPECT_EQ(Page(), page(200));
  std::filesystem::copy_file(W("index.htm"), temp / "later.htm");

  // The byte comparisons above have already run, so a machine without a browser skips only the
  // loading of the pages. Setting GLEMU_CHROMIUM turns the check on where /usr/bin/chromium does
  // not exist.
  if (!std::filesystem::exists("/usr/bin/chromium") && std::getenv("GLEMU_CHROMIUM") == nullptr) {
    GTEST_SKIP() << "no Chromium to load the pages";
  }
  for (const auto& [scale, name] : {std::pair{150, "first.htm"}, std::pair{200, "later.htm"}}) {
    // The single quotes keep the shell from splitting paths that contain spaces.
    const std::string command = "/usr/bin/python3 '" + PageImagesScript() + "' " +
                                std::to_string(scale) + " '" + (temp / name) + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
  }
}

// Illustrator previews of every kind: the XMP JPEG, a Mac (CR-only) hex thumbnail, a later
// header, a damaged XMP image; named on the first refresh and on a flag-set one.
TEST_F(PageTest, IllustratorPreviewsOnTheFirstAndALaterRefresh) {
  const std::vector<std::uint8_t> jpeg = test::PillowJpeg(temp / "made.jpg", 60, 45);
  ASSERT_FALSE(jpeg.empty());
  const std::string b64 = test::Base64(jpeg, "&#xA;");
  const std::string xmp = test::PdfAiFile(test::XmpPacket(test::XmpThumbnails(b64, 60, 45)));
  std::string hex = "%AI7_Thumbnail: 3 2 8\n%%BeginData: 1 Hex Bytes\n%";
  // Adds 256 groups of six hex digits, 768 bytes in all, ahead of the six bytes appended after the
  // loop.
  for (int k = 0; k < 256; ++k) {
    hex += "00ff00";
  }
  hex += "524c45fd0601\n%%EndData\n";
  std::string mac = "%!PS-Adobe-3.0\n" + hex;
  // Replaces the line ends of the whole file, header included, so a reader that looks only for
  // '\n' would see a single line.
  std::replace(mac.begin(), mac.end(), '\n', '\r');
  std::string late = "%!PS-Adobe-3.0\n";
  // 700 lines of 7 bytes after the 15-byte first line put the thumbnail header at byte 4915, well
  // away from the start of the file.
  for (int i = 0; i < 700; ++i) {
    late += "%%line\n";
  }
  late += hex;
  std::string damaged = xmp;
  // '*' is not in the Base64 alphabet, so the image text is broken inside while the XMP around it
  // stays intact. The page then expects the 100 x 50 placeholder for d.ai.
  damaged[damaged.find(b64) + 20] = '*';
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.ai", xmp}, {"b.ai", mac}, {"c.ai", late}, {"d.ai", damaged}};
  for (const auto& [name, bytes] : files) {
    WriteBytes(D(name), bytes);
  }
  window.xar = false;
  window.cmx = false;
  window.ai = true;
  const auto page = [&](int scale) {
    const auto attr = [scale](int w, int h) {
      return "width=\"" + std::to_string(w * scale / 100) + "\" height=\"" +
             std::to_string(h * scale / 100) + "\"";
    };
    // The XMP JPEG keeps its kind as .jpg, while the hex thumbnails and the placeholder become
    // .BMP. At 150% the 3 x 2 thumbnails show 4 x 3, since 4.5 is cut to 4.
    return kHead + Heading("*.AI") + kGridStart +
           Cell(D("a.ai"), attr(60, 45), W("a.ai.jpg"), "a.ai") +
           Cell(D("b.ai"), attr(3, 2), W("b.ai.BMP"), "b.ai") +
           Cell(D("c.ai"), attr(3, 2), W("c.ai.BMP"), "c.ai") +
           Cell(D("d.ai"), attr(100, 50), W("d.ai.BMP"), "d.ai") + kRowBreak + kGridEnd + kEnd;
  };
  window.scale = 150;
  ShellTreeView1Change(window);
  EXPECT_EQ(Page(), page(150));
  // The embedded JPEG is written out byte for byte, not decoded and compressed again.
  EXPECT_EQ(test::ReadByteVector(W("a.ai.jpg")), jpeg);
  std::filesystem::copy_file(W("index.htm"), temp / "first.htm");

  for (const auto& [name, bytes] : files) {
    WriteBytes(D(name), "damaged since");
  }
  window.scale = 200;
  SpinEdit1Change(window);
  EXPECT_EQ(Page(), page(200));
  std::filesystem::copy_file(W("index.htm"), temp / "later.htm");

  if (!std::filesystem::exists("/usr/bin/chromium") && std::getenv("GLEMU_CHROMIUM") == nullptr) {
    GTEST_SKIP() << "no Chromium to load the pages";
  }
  for (const auto& [scale, name] : {std::pair{150, "first.htm"}, std::pair{200, "later.htm"}}) {
    const std::string command = "/usr/bin/python3 '" + PageImagesScript() + "' " +
                                std::to_string(scale) + " '" + (temp / name) + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
  }
}

TEST_F(PageTest, ClearWorkFolderEmptiesOnlyOurOwnFolder) {
  ShellTreeView1Change(window);
  ASSERT_TRUE(Exists(W("index.htm")));
  // With only files inside, the folder itself goes too.
  ClearWorkFolder();
  EXPECT_FALSE(Exists(work));

  // A subfolder survives, and so does the folder that holds it.
  ShellTreeView1Change(window);
  std::filesystem::create_directory(W("keep"));
  ClearWorkFolder();
  EXPECT_TRUE(Exists(W("keep")));
  EXPECT_FALSE(Exists(W("index.htm")));
  // The path has to be free before a link can be created there.
  std::filesystem::remove_all(work);

  // A work folder that is a link to another folder is never emptied.
  TempDir elsewhere;
  WriteBytes(elsewhere / "precious", "x");
  std::filesystem::create_directory_symlink(elsewhere.path(), work);
  ClearWorkFolder();
  EXPECT_TRUE(Exists(elsewhere / "precious"));
  // Clearing passes over the link quietly, whereas a refresh, which needs the folder, refuses it
  // with an error.
  EXPECT_THROW(ShellTreeView1Change(window), WorkFolderError);
  // Only the two refreshes before the link navigated; the refused one showed nothing.
  EXPECT_EQ(window.navigations.size(), 2U);
}

// A folder that other users can write to must be refused. The mode is set by chmod as well,
// because the umask takes bits away from the one given to mkdir.
TEST_F(PageTest, UnusableWorkFolderWritesNothing) {
  ::mkdir(work.c_str(), 0777);
  ::chmod(work.c_str(), 0777);
  try {
    ShellTreeView1Change(window);
    FAIL() << "no error";
  } catch (const WorkFolderError& error) {
    // The message has to name the folder, so that the user knows which one to look at.
    EXPECT_NE(std::string(error.what()).find(work), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::is_empty(work));
  EXPECT_TRUE(window.navigations.empty());
}

TEST_F(PageTest, OneDamagedDrawingDoesNotHideItsFolder) {
  WriteBytes(D("bad.ai"), "%!PS-Adobe\n%AI7_Thumbnail: 12x 2 8\n");
  WriteBytes(D("good.cmx"), test::CmxDrawing(8, 8));
  window.ai = true;
  // A damaged drawing is reported in the returned lines, not thrown, and "12x" is quoted as it
  // stands in the file.
  EXPECT_EQ(JoinLines(ShellTreeView1Change(window)), "bad.ai: '12x' is not a valid integer value");
  // The page was completed and shown before the error was reported.
  EXPECT_EQ(window.navigations.size(), 1U);
  const std::string page = Page();
  EXPECT_TRUE(page.ends_with(kEnd));
  EXPECT_NE(page.find("src=\"" + W("bad.ai.BMP") + "\""), std::string::npos);
  EXPECT_EQ(test::ReadWithPil(W("bad.ai.BMP")).width, 100);
  EXPECT_EQ(test::ReadWithPil(W("good.cmx.bmp")).width, 8);
  // The failed drawing does not keep its section's flag from being set; otherwise the view change
  // below would extract it again and repeat the error.
  EXPECT_TRUE(ExtractionDone.xar && ExtractionDone.cmx && ExtractionDone.ai);
  // A view change names the placeholder without extracting, so without an error.
  EXPECT_NO_THROW(SB1Click(window));
  EXPECT_EQ(window.navigations.size(), 2U);
}

// A refresh past its preview budget completes its page, reports it in one line, and the next
// folder selection starts a new budget.
TEST_F(PageTest, PreviewsPastTheBudgetAreReportedOnce) {
  for (int i = 0; i < 5; ++i) {
    WriteBytes(D("d" + std::to_string(i) + ".cmx"), test::CmxDrawing(40, 30));
  }
  window.cmx = true;
  // A row of 40 pixels takes 120 bytes, already a multiple of four, so no padding enters the sum.
  // The extra 100 bytes are far less than a third preview needs.
  SetPreviewBudgetForTesting(2 * (kBmpFileHeaderSize + kBmpInfoHeaderSize + 40 * 30 * 3) +
                             100);  // two 24-bit previews or so
  const std::string report = JoinLines(ShellTreeView1Change(window));
  // Several drawings run past the budget, yet the joined report has no line break, so they share
  // one line.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 0) << report;
  EXPECT_NE(report.find("budget"), std::string::npos) << report;
  EXPECT_TRUE(Page().ends_with(kEnd));
  int placeholders = 0;
  for (int i = 0; i < 5; ++i) {
    const auto image = test::ReadWithPil(W("d" + std::to_string(i) + ".cmx.bmp"));
    ASSERT_TRUE(image.ok) << image.error;
    // A width of 100 marks a placeholder; a real preview here is 40 wide.
    placeholders += image.width == 100 ? 1 : 0;
  }
  // The bounds leave the exact number open: some drawings must be refused, but not all five.
  EXPECT_GE(placeholders, 1);
  EXPECT_LT(placeholders, 5);

  // Takes the small budget away, so the same five drawings now all get their own previews.
  SetPreviewBudgetForTesting(std::nullopt);
  EXPECT_NO_THROW(ShellTreeView1Change(window));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(test::ReadWithPil(W("d" + std::to_string(i) + ".cmx.bmp")).width, 40);
  }
}

TEST_F(PageTest, RootFolderGetsNoSecondSlash) {
  // This path already ends in the slash that is added to other folders for the status.
  window.folder = "/";
  window.xar = false;
  window.cmx = false;
  window.ai = true;
  // Only the status text and the absence of "//" matter here; "/" has no .ai files normally.
  ShellTreeView1Change(window);
  EXPECT_EQ(window.status, "/");
}

TEST_F(PageTest, NoFolderSelectedListsNothing) {
  // An empty path must give an empty section with its message, not an error or the contents of
  // some other folder.
  window.folder.clear();
  window.cmx = false;
  ShellTreeView1Change(window);
  EXPECT_EQ(Page(), kHead + Heading("*.XAR") + kGridStart +
                        "<td><B><p align=\"center\">no *.XAR Files found</p></B></td>\r\n" +
                        kGridEnd + kEnd);
}

TEST_F(PageTest, ASwappedWorkFolderIsNeverWrittenThrough) {
  // Another user in a shared temp folder without the sticky bit swaps _Glemu for a link to a
  // folder of theirs, over and over, while refreshes run.
  ASSERT_EQ(::chmod(temp.path().c_str(), 0777), 0);
  TempDir theirs;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "f" + std::to_string(i) + ".cmx";
    WriteBytes(D(name), test::CmxDrawing(4, 4));
    WriteBytes(theirs / (name + ".bmp"), "theirs");
  }
  window.xar = false;
  ShellTreeView1Change(window);  // the folder exists before the swapping starts
  // The link and the folder trade names atomically, so _Glemu is never missing: a refresh
  // never makes a new folder that would leave the swapper stuck.
  const std::string link = temp / "theirs-link";
  ASSERT_EQ(::symlink(theirs.path().c_str(), link.c_str()), 0);
  const pid_t swapper = ::fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    ::alarm(60);  // never outlives a test run that went wrong
    // The work folder's lock is shared with a forked copy of its descriptor.
    ::close(WorkFolderDescriptor());
    for (;;) {
      if (::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, work.c_str(), RENAME_EXCHANGE) == 0) {
        ::usleep(100);
        ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, work.c_str(), RENAME_EXCHANGE);
      }
      ::usleep(300);
    }
  }
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  };
  int refused = 0;
  int attempts = 0;
  {
    const Reaper reaper{swapper};
    // At least 300 refreshes, and on until the swap has caught one (or 20 s have passed): how
    // often it does depends on how the two processes are scheduled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 300 || (refused == 0 && std::chrono::steady_clock::now() < deadline); ++i) {
      ++attempts;
      try {
        ShellTreeView1Change(window);
      } catch (const WorkFolderError&) {
        ++refused;  // the link was there when the folder was opened
      } catch (const PageWriteError&) {
        ++refused;  // the folder was created anew and then replaced under the refresh
      }
    }
  }
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(theirs.path())) {
    ++entries;
    EXPECT_EQ(ReadBytes(entry.path().string()), "theirs") << entry.path();
  }
  EXPECT_EQ(entries, 40U);
  std::printf("%d of %d refreshes refused a swapped work folder\n", refused, attempts);
  // Refused refreshes are the ones the swap caught; on a loaded machine that may be all of them.
  EXPECT_GT(refused, 0) << "the swap never caught a refresh, so the race was not exercised";
}

// Each case blocks the write in its own way and expects the system's reason in the message, with
// no navigation to a page that was not written.
TEST_F(PageTest, APageThatCannotBeWrittenIsAnError) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"a folder named index.htm", [&] { std::filesystem::create_directories(W("index.htm")); },
       "Is a directory"},
      {"a work folder the user cannot write",
       [&] {
         ::mkdir(work.c_str(), 0700);
         ::chmod(work.c_str(), 0500);
       },
       "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    window.navigations.clear();
    try {
      // Root writes whatever the mode says: as root the refresh runs with nobody's
      // permissions, on a work folder that nobody owns.
      if (::geteuid() == 0) {
        // The owner is changed while the process is still root, because it may not do so once its
        // permissions are dropped.
        ASSERT_EQ(::chown(work.c_str(), test::kNobody, test::kNobody), 0);
      }
      // Lives inside the try block, so it is destroyed before the handler runs, and the cleanup
      // after it no longer happens under this object.
      const test::Unprivileged unprivileged({temp.path(), drawings.path()});
      ASSERT_TRUE(unprivileged.ok());
      ShellTreeView1Change(window);
      // Unlike FAIL, this does not return, so the cleanup below still runs and the next case
      // starts without a work folder.
      ADD_FAILURE() << "no error";
    } catch (const PageWriteError& error) {
      EXPECT_EQ(std::string(error.what()),
                "The page " + W("index.htm") + " cannot be written: " + c.reason + ".");
    }
    EXPECT_TRUE(window.navigations.empty());
    ::chmod(work.c_str(), 0700);
    // The mode is widened first, since entries cannot be removed from a folder that its owner may
    // not write to.
    std::filesystem::remove_all(work);
  }
}

// A refresh left between two drawings, or one whose page cannot be written, leaves the page
// written before it whole and nothing beside it.
TEST_F(PageTest, AnUnfinishedRefreshLeavesTheLastPageWhole) {
  for (int i = 0; i < 3; ++i) {
    WriteBytes(D("d" + std::to_string(i) + ".cmx"), test::CmxDrawing(4, 4));
  }
  ShellTreeView1Change(window);
  const std::string page = Page();
  ASSERT_NE(page.find("d2.cmx"), std::string::npos);

  struct StopAtSecond final : RefreshObserver {
    int done = 0;
    void Listed(std::size_t /*drawings*/) override {}
    void DrawingDone(const PageModel& /*page*/) override {
      if (++done == 2) {
        throw RefreshCancelled();
      }
    }
  } stop;
  window.columns = 1;
  SetRefreshObserver(&stop);
  EXPECT_THROW(SpinEdit1Change(window), RefreshCancelled);
  SetRefreshObserver(nullptr);
  EXPECT_EQ(Page(), page);

  // Full: the page file may not grow past one byte.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit one{1, 1};
    ::setrlimit(RLIMIT_FSIZE, &one);
    try {
      SpinEdit1Change(window);
    } catch (const PageWriteError&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Page(), page);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(work)) {
    files += entry.path().filename().string().rfind("index.htm", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(files, 1U);
}

// The preview name of a drawing too long for one: a cut of at most 200 bytes at a character
// boundary, '~' and 128 bits of the name's SHA-256.
std::string ShortPreviewName(const std::string& name, std::size_t cut, const std::string& ext) {
  std::string out = name.substr(0, cut) + "~";
  const auto digest = Sha256(name);
  // 16 of the 32 digest bytes give 32 hex digits. With a 200-byte cut, the '~' and a four-byte
  // extension the name comes to 237 bytes, below the limit of 255.
  for (std::size_t i = 0; i < 16; ++i) {
    // Two digits and the terminating zero that snprintf writes.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  return out + ext;
}

TEST_F(PageTest, LongNamesGetShortPreviewNames) {
  struct Case {
    std::string name;
    std::size_t cut;  // 0: the plain preview name
    // Differs from case to case, so the width of a preview tells which drawing it was made from.
    int size;
  };
  // One byte and 125 two-byte characters make 251 bytes. Each character starts at an odd index, so
  // a cut at 200 would split the one at 199 and 200; the cut falls back to 199.
  std::string umlauts = "a";
  for (int i = 0; i < 125; ++i) {
    umlauts += "\xc3\xbc";
  }
  // A name keeps its plain preview name as long as the added ".bmp" fits into 255 bytes: 247 + 4 +
  // 4 is exactly 255, while 248 gives 256 and is shortened.
  const Case cases[] = {
      {std::string(247, 'n') + ".cmx", 0, 3},  // 251 bytes: N.cmx.bmp is 255 bytes
      {std::string(248, 'n') + ".cmx", 200, 4},
      {std::string(251, 'n') + ".cmx", 200, 5},
      {std::string(250, 'n') + "m.cmx", 200, 6},  // shares the first 200 bytes with the last
      {umlauts + ".cmx", 199, 7},                 // 255 bytes, cut before a split character
  };
  window.xar = false;
  for (const Case& c : cases) {
    WriteBytes(D(c.name), test::CmxDrawing(c.size, c.size));
  }
  ShellTreeView1Change(window);
  const std::string page = Page();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    // The third and fourth names share their first 200 bytes, so only the digest keeps their
    // previews apart.
    const std::string preview =
        c.cut == 0 ? c.name + ".bmp" : ShortPreviewName(c.name, c.cut, ".bmp");
    EXPECT_LE(preview.size(), 255U);
    EXPECT_NE(page.find("src=\"" + W(preview) + "\""), std::string::npos);
    // The copy has the same target in each case, so it must be allowed to overwrite.
    std::filesystem::copy_file(W(preview), temp / "shown.bmp",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(test::ReadWithPil(temp / "shown.bmp").width, c.size);
  }
}

TEST_F(PageTest, NamesThatBrowsersReadOtherwiseAreEncoded) {
  struct Case {
    std::string name;
    std::string url;
    std::string caption;
  };
  // Browsers take a backslash in a URL for a slash, so it is encoded there but not in the caption.
  // Bytes that are not valid UTF-8 are percent-encoded one by one in the URL and become U+FFFD in
  // the caption.
  const Case cases[] = {
      {"sub\\other.cmx", "sub%5Cother.cmx", "sub\\other.cmx"},
      {"caf\xe9.cmx", "caf%E9.cmx", "caf\xef\xbf\xbd.cmx"},
      {"\xe2\x82.cmx", "%E2%82.cmx", "\xef\xbf\xbd.cmx"},  // one broken character, one U+FFFD
      {"\xc0\xae\xc0\xae.cmx", "%C0%AE%C0%AE.cmx",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.cmx"},  // overlong dots
      {"\xe2\x82\xac & \xf0\x9f\x98\x80.cmx", "\xe2\x82\xac &amp; \xf0\x9f\x98\x80.cmx",
       "\xe2\x82\xac &amp; \xf0\x9f\x98\x80.cmx"},  // valid UTF-8 stays byte for byte
  };
  for (const Case& c : cases) {
    std::string url;
    // Both functions append to their first argument, so each starts from a fresh string.
    AppendSafeUrl(url, c.name);
    EXPECT_EQ(url, c.url) << testing::PrintToString(c.name);
    std::string caption;
    AppendSafeText(caption, c.name);
    EXPECT_EQ(caption, c.caption) << testing::PrintToString(c.name);
  }
  WriteBytes(D(cases[1].name), test::CmxDrawing(9, 9));
  window.xar = false;
  ShellTreeView1Change(window);
  EXPECT_NE(Page().find(Cell(D(cases[1].url), "", W(cases[1].url + ".bmp"), cases[1].caption)),
            std::string::npos);
  // On disk the preview keeps the raw byte 0xE9. Only the page writes %E9, which the browser turns
  // back into that byte.
  EXPECT_EQ(test::ReadWithPil(W(cases[1].name + ".bmp")).width, 9);
}

TEST_F(PageTest, TheSelectedFolderIsListedAndLinkedByItsCanonicalPath) {
  std::filesystem::create_directories(D("real/sub"));
  std::filesystem::create_directory(D("other"));
  std::filesystem::create_directory_symlink(D("real/sub"), D("link"));
  WriteBytes(D("real/x.cmx"), test::CmxDrawing(4, 4));
  WriteBytes(D("other/y.cmx"), test::CmxDrawing(4, 4));  // what "link/.." reads as text
  // The system follows the link before it applies "..", so this path means the folder "real", the
  // parent of the link's target.
  window.folder = D("link") + "/..";
  window.xar = false;
  ShellTreeView1Change(window);
  // The expected path is made canonical too, because the temporary folder may itself be reached
  // through a link.
  const std::string real = std::filesystem::canonical(D("real")).string();
  EXPECT_EQ(window.status, real + "/");
  EXPECT_NE(Page().find("<a href=\"" + real + "/x.cmx\">"), std::string::npos);
  EXPECT_EQ(Page().find("y.cmx"), std::string::npos);
}

TEST_F(PageTest, DrawingErrorsAreEscapedCutAndNamed) {
  struct Case {
    std::string field;
    std::string shown;
  };
  const Case cases[] = {
      {"\x1b[2J\x1b]0;owned\x07", "'\\x1B[2J\\x1B]0;owned\\x07' is not a valid integer value"},
      {std::string(200 * 1024, '7') + "x", "'" + std::string(kMessageLimit - 1, '7') + "..."},
  };
  window.xar = window.cmx = false;
  window.ai = true;
  for (const Case& c : cases) {
    TempDir folder;
    WriteBytes(folder / "bad\x1b[31m.ai", "%!PS-Adobe\n%AI7_Thumbnail: " + c.field + " 2 8\n");
    window.folder = folder.path();
    // The file name is escaped as well, and its prefix does not count towards the limit of the
    // message.
    EXPECT_EQ(JoinLines(ShellTreeView1Change(window)), "bad\\x1B[31m.ai: " + c.shown);
  }
}

}  // namespace
}  // namespace glemu
