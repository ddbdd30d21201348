// Illustrator files without a thumbnail drawn from their own operators in the drawing helper:
// the pictures read back with Pillow (CMYK colours against Pillow's littleCMS with the same
// press profile), what gives no picture, and the reader's bounds.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "preview/drawing_helper.h"
#include "preview/render/ai_operators.h"
#include "preview/render/ai_render.h"
#include "support/ai_script.h"
#include "support/pil.h"
#include "support/skip_note.h"
#include "support/temp_dir.h"

namespace glemu {
namespace {

using Rgb = std::array<std::uint8_t, 3>;
using Status = DrawnPicture::Status;
using test::AiRectangle;
using test::AiScript;

// Unpainted paper reads back as pure white, so a spot that expects kWhite checks that nothing was
// painted there.
constexpr Rgb kWhite = {255, 255, 255};

// c m y k (0 to 1) as Pillow's littleCMS converts them with the press profile, relative
// colorimetric with black point compensation.
Rgb PillowCmyk(double c, double m, double y, double k) {
  // The inks arrive as 0 to 1 while a Pillow CMYK image holds bytes, so the script scales them:
  // 0.55 becomes round(140.25) = 140.
  const std::string script =
      "import sys\n"
      "from PIL import Image, ImageCms\n"
      "p = ImageCms.getOpenProfile(sys.argv[1])\n"
      "t = ImageCms.buildTransform(p, ImageCms.createProfile('sRGB'), 'CMYK', 'RGB', "
      "renderingIntent=1, flags=ImageCms.FLAGS['BLACKPOINTCOMPENSATION'])\n"
      "v = tuple(round(float(a) * 255) for a in sys.argv[2:6])\n"
      "print(*ImageCms.applyTransform(Image.new('CMYK', (1, 1), v), t).getpixel((0, 0)))\n";
  ::setenv("GLEMU_PIL_CMYK", script.c_str(), 1);
  // The process id keeps test programs that run side by side from sharing the file. Calls within
  // one process reuse the name one after another, and each removes the file at its end.
  const std::string out = "/tmp/glemu-pil-cmyk-" + std::to_string(::getpid()) + ".txt";
  // The script travels in an environment variable because it holds quotes and parentheses: the
  // shell puts the value between the double quotes without parsing it again. std::to_string writes
  // six decimals, enough for an ink of 0.835843.
  const std::string command = "/usr/bin/python3 -c \"$GLEMU_PIL_CMYK\" " +
                              std::string(kCmykProfilePath) + " " + std::to_string(c) + " " +
                              std::to_string(m) + " " + std::to_string(y) + " " +
                              std::to_string(k) + " > " + out;
  // A command that fails, or output with no numbers in it, leaves 0,0,0, so the caller sees black
  // and not an error.
  Rgb rgb{};
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(out);
    int r = 0, g = 0, b = 0;
    in >> r >> g >> b;
    rgb = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
           static_cast<std::uint8_t>(b)};
  }
  std::filesystem::remove(out);
  return rgb;
}

// The tolerance holds for each channel by itself and is inclusive: against 128, 131 passes and 132
// does not. The bytes are promoted to int before the subtraction, so 0 - 3 is -3 and not 253.
bool Near(const Rgb& a, const Rgb& b, int tolerance = 3) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(a[i] - b[i]) > tolerance) {
      return false;
    }
  }
  return true;
}

// std::to_string turns the channels into numbers; streamed as they are, the bytes would print as
// characters.
std::string Show(const Rgb& rgb) {
  return std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
}

// A point of the 100 x 100 point box and the colour expected there; the picture is 256 x 256.
struct Spot {
  // In points, with y counted up from the bottom edge, as in the script.
  double x, y;
  Rgb rgb;
};

// Draw takes a script through the helper to a PNG and back into pixels, and ExpectSpots samples
// those pixels. The files lie in a temporary folder that belongs to one test, so names need to
// differ only where a test wants to keep both files.
class AiDrawTest : public ::testing::Test {
 protected:
  // The file drawn in the helper and read back with Pillow.
  test::PilImage Draw(const std::string& name, const std::string& bytes,
                      DrawnPicture* out = nullptr) {
    const std::string path = dir_ / name;
    test::WriteBytes(path, bytes);
    // The PNG's name is the drawing's name with ".png" added. A test that expects no picture
    // builds the same name by hand to check that the file is absent.
    const std::string png = dir_ / (name + ".png");
    const DrawnPicture drawn = DrawInHelper(DrawingKind::kAi, path, png);
    // Handed over before the status is looked at, so that a caller who expects no picture still
    // gets the status and the reason.
    if (out != nullptr) {
      *out = drawn;
    }
    // Without a picture the helper's reason goes into the image's error, where a failing check on
    // image.ok prints it.
    if (drawn.status != Status::kDrawn) {
      test::PilImage none;
      none.error = "not drawn: " + drawn.reason;
      return none;
    }
    return test::ReadWithPil(png);
  }

  void ExpectSpots(const test::PilImage& image, const std::vector<Spot>& spots,
                   const std::string& what) {
    // A failing ASSERT returns from this function alone, so a loop over cases in the caller goes
    // on with the next one.
    ASSERT_TRUE(image.ok) << what << ": " << image.error;
    ASSERT_EQ(image.width, 256) << what;
    ASSERT_EQ(image.height, 256) << what;
    for (const Spot& spot : spots) {
      // 256 pixels cover 100 points, and pixel rows count down while y counts up. Spot 30,30 is
      // pixel 76,179: 30 * 2.56 = 76.8 and 70 * 2.56 = 179.2, both cut. Spots need x below 100 and
      // y above 0, since either edge would give index 256, one past the picture.
      const int px = static_cast<int>(spot.x * 2.56);
      const int py = static_cast<int>((100 - spot.y) * 2.56);
      const Rgb seen = image.At(px, py);
      EXPECT_TRUE(Near(seen, spot.rgb)) << what << " at " << spot.x << "," << spot.y << ": "
                                        << Show(seen) << " for " << Show(spot.rgb);
    }
  }

  test::TempDir dir_;
};

TEST_F(AiDrawTest, EachOperatorGroupPaintsWhereAndAsItSays) {
  const Rgb red = {255, 0, 0};
  const Rgb blue = {0, 0, 255};
  const Rgb gray = {128, 128, 128};
  // The entries of script are the parts AiScript puts into the file; the spots say what must be
  // seen once all of them have run.
  struct Case {
    const char* name;
    std::vector<std::string> script;
    std::vector<Spot> spots;
  };
  // Spots are chosen by the geometry of the painted area. A stroke 10 wide on the edge y = 80
  // covers 75 to 85, so 50,80 is blue and 50,87 is paper. Dashes of 10 from x = 0 paint 0 to 10
  // and 20 to 30; they need the butt caps of 0 J, as caps reaching 5 past each end would close the
  // gap at 15. In the nonzero cases the inner square counts 1 - 1 = 0 when reversed, a hole, and 1
  // + 1 = 2 otherwise, filled.
  const std::vector<Case> cases = {
      {"gray fill, f closes",
       {"0.5 g", AiRectangle(10, 10, 60, 60) + "f"},
       {{30, 30, {128, 128, 128}}, {80, 80, kWhite}, {5, 5, kWhite}}},
      {"RGB fill and stroke, b",
       {"1 0 0 Xa 0 0 1 XA 10 w", AiRectangle(20, 20, 80, 80) + "b"},
       {{50, 50, red}, {20, 50, blue}, {50, 80, blue}, {50, 87, kWhite}}},
      {"stroke S leaves the inside",
       {"0 0 1 XA 4 w", AiRectangle(20, 20, 80, 80) + "s"},
       {{50, 50, kWhite}, {20, 50, blue}, {80, 50, blue}}},
      {"open S path is not closed",
       {"0 0 1 XA 4 w 20 20 m 80 20 L 80 80 L S"},
       {{80, 50, blue}, {20, 50, kWhite}}},
      {"n paints nothing; the next path starts anew",
       {"1 0 0 Xa", AiRectangle(0, 0, 100, 100) + "n", AiRectangle(60, 60, 90, 90) + "F"},
       {{30, 30, kWhite}, {75, 75, red}}},
      {"curves c v y and corner forms",
       {"1 0 0 Xa",
        "50 10 m 90 10 90 50 90 50 c 90 90 50 90 v 10 90 10 50 y 10 10 50 10 50 10 C f"},
       {{50, 50, red}, {50, 12, red}, {88, 48, red}, {2, 2, kWhite}, {97, 97, kWhite}}},
      {"compound path, even-odd: the hole shows the paper",
       {"1 0 0 Xa", "*u", "1 XR", AiRectangle(10, 10, 90, 90) + "f",
        AiRectangle(30, 30, 70, 70) + "f", "*U"},
       {{20, 20, red}, {50, 50, kWhite}, {80, 50, red}}},
      {"compound path, nonzero with the hole reversed",
       {"1 0 0 Xa", "*u", AiRectangle(10, 10, 90, 90) + "n",
        AiRectangle(30, 30, 70, 70, true) + "f", "*U"},
       {{20, 20, red}, {50, 50, kWhite}}},
      {"nonzero without XR fills the same-direction inner square",
       {"1 0 0 Xa", "*u", AiRectangle(10, 10, 90, 90) + "f", AiRectangle(30, 30, 70, 70) + "f",
        "*U"},
       {{50, 50, red}}},
      {"clip group: a big square clipped to a small one",
       {"q", AiRectangle(40, 40, 60, 60) + "h W n", "1 0 0 Xa", AiRectangle(0, 0, 100, 100) + "f",
        "Q", "0 0 1 Xa", AiRectangle(80, 0, 100, 20) + "f"},
       {{50, 50, red}, {20, 20, kWhite}, {70, 70, kWhite}, {90, 10, blue}}},
      {"a clip ends with its group",
       {"u", AiRectangle(0, 0, 10, 10) + "W n", "U", "1 0 0 Xa", AiRectangle(40, 40, 60, 60) + "f"},
       {{50, 50, red}}},
      {"hidden layer left out, visible one drawn",
       {"%AI5_BeginLayer", "0 1 1 1 0 0 0 79 128 255 Lb", "(Hidden) Ln", "0 0 1 Xa",
        AiRectangle(0, 0, 100, 100) + "f", "LB", "%AI5_EndLayer--", "%AI5_BeginLayer",
        "1 1 1 1 0 0 0 79 128 255 Lb", "(Shown) Ln", "1 0 0 Xa", AiRectangle(40, 40, 60, 60) + "f",
        "LB"},
       {{50, 50, red}, {10, 10, kWhite}}},
      {"dashes",
       {"0 0 1 XA 10 w 0 J [10 10] 0 d 0 50 m 100 50 L S"},
       {{5, 50, blue}, {15, 50, kWhite}, {25, 50, blue}, {50, 60, kWhite}}},
      {"RGB custom colour with a tint, unknown operators and text left out",
       {"0 0 1 (Sky) 0.5 1 Xx", "0 A 0 O 1 D 0 Ap", AiRectangle(10, 10, 40, 40) + "f",
        "0 To 1 0 0 1 50 50 0 Tp TP 0 Tr 1 0 0 Xa (Hello) Tx TO", "0.5 g",
        AiRectangle(60, 60, 90, 90) + "f"},
       {{25, 25, {128, 128, 255}}, {75, 75, gray}}},
      {"operands of unknown operators do not leak",
       {"1 0 0 Xa 10 20 30 40 50 60 zz 5 6 qq", AiRectangle(40, 40, 60, 60) + "f"},
       {{50, 50, red}}},
  };
  // The cases share one file name, so each drawing replaces the one before it.
  for (const Case& c : cases) {
    ExpectSpots(Draw("drawing.ai", AiScript(c.script)), c.spots, c.name);
  }
}

TEST_F(AiDrawTest, CmykAsAPressProfileShowsIt) {
  // A purple that 1 - c, 1 - m, 1 - y would turn blue (115, 0, 255).
  struct Case {
    // The operator line as it stands in the file; c, m, y and k below are the inks it must amount
    // to, tint included.
    std::string colour;
    double c, m, y, k;
  };
  // A custom colour's inks are scaled by 1 - tint. Tint 0.5 halves 0.2 0.4 0.6 0.1 to 0.1 0.2 0.3
  // 0.05, and tint 0 leaves 0 1 1 0 at full strength, which tells this rule from scaling by the
  // tint itself. For Xx the last operand selects the kind of colour: 0 goes with four inks here, 1
  // with three RGB values in the test above.
  const std::vector<Case> cases = {
      {"0.55 1 0 0 k", 0.55, 1, 0, 0},
      {"0 0 0 1 k", 0, 0, 0, 1},
      {"0.835843 0 0.186587 0 k", 0.835843, 0, 0.186587, 0},
      {"0.2 0.4 0.6 0.1 (Brown) 0.5 x", 0.1, 0.2, 0.3, 0.05},
      {"0 1 1 0 (Red) 0 0 Xx", 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    const Rgb expected = PillowCmyk(c.c, c.m, c.y, c.k);
    ExpectSpots(Draw("cmyk.ai", AiScript({c.colour, AiRectangle(0, 0, 100, 100) + "f"})),
                {{50, 50, expected}}, c.colour);
  }
  // Bounds that do not rest on Pillow's conversion. If the drawing and PillowCmyk both came out
  // black, the loop above would be content, but these lines would not.
  const test::PilImage purple =
      Draw("purple.ai", AiScript({"0.55 1 0 0 k", AiRectangle(0, 0, 100, 100) + "f"}));
  ASSERT_TRUE(purple.ok) << purple.error;
  const Rgb seen = purple.At(128, 128);
  EXPECT_GT(seen[0], 100) << Show(seen);
  EXPECT_GT(seen[2], 100) << Show(seen);
  EXPECT_LT(seen[1], 80) << Show(seen);
  // The stroke colour K the same way.
  ExpectSpots(Draw("stroke.ai", AiScript({"0.55 1 0 0 K 20 w 0 50 m 100 50 L S"})),
              {{50, 50, PillowCmyk(0.55, 1, 0, 0)}}, "K");
}

// Three line ends, each as a plain file and behind a DOS EPS header, give six files of one script.
TEST_F(AiDrawTest, LineEndsAndTheDosEpsHeaderChangeNothing) {
  const std::vector<std::string> script = {"1 0 0 Xa",
                                           "*u",
                                           "1 XR",
                                           AiRectangle(10, 10, 90, 90) + "f",
                                           AiRectangle(30, 30, 70, 70) + "f",
                                           "*U"};
  std::vector<std::vector<Rgb>> pictures;
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    test::AiScriptOptions options;
    options.eol = eol;
    const std::string file = AiScript(script, options);
    for (const std::string& bytes : {file, test::DosEps(file)}) {
      const test::PilImage image = Draw("ends.ai", bytes);
      ExpectSpots(image, {{20, 20, {255, 0, 0}}, {50, 50, kWhite}}, "line ends");
      pictures.push_back(image.rgb);
    }
  }
  // The spots allow a tolerance of 3 and look at two points; here the whole pictures must match
  // pixel for pixel.
  for (const std::vector<Rgb>& picture : pictures) {
    EXPECT_TRUE(picture == pictures.front());
  }
}

TEST_F(AiDrawTest, TheBoxSetsSizeAndPlace) {
  // A 200 x 100 box low and left of the origin: 256 x 128 pixels, y up.
  test::AiScriptOptions options;
  // The longer side becomes 256 pixels: 256 / 200 = 1.28 pixels per point, so the height is 100 *
  // 1.28 = 128. The red rectangle covers the left half and the upper half of the box, pixels 0 to
  // 128 across and 0 to 64 down.
  options.llx = -300;
  options.lly = -200;
  options.urx = -100;
  options.ury = -100;
  const test::PilImage image =
      Draw("box.ai", AiScript({"1 0 0 Xa", AiRectangle(-300, -150, -200, -100) + "f"}, options));
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.width, 256);
  EXPECT_EQ(image.height, 128);
  EXPECT_EQ(image.At(10, 10), (Rgb{255, 0, 0}));  // top left
  EXPECT_EQ(image.At(10, 118), kWhite);           // bottom left
  EXPECT_EQ(image.At(200, 10), kWhite);           // top right

  // Without a box the painted extent is the picture.
  options.bounding_box = false;
  // The rectangle alone sets the size: 200 points high gives 1.28 pixels per point, and 50 * 1.28
  // = 64 pixels of width.
  const test::PilImage extent =
      Draw("extent.ai", AiScript({"0 g", AiRectangle(0, 0, 50, 200) + "f"}, options));
  ASSERT_TRUE(extent.ok) << extent.error;
  EXPECT_EQ(extent.width, 64);
  EXPECT_EQ(extent.height, 256);
  EXPECT_EQ(extent.At(32, 128), (Rgb{0, 0, 0}));
}

TEST_F(AiDrawTest, WhatPaintsNothingOrCannotBeFollowedGivesNothing) {
  std::string deep;
  // Groups that are opened and never closed; the reader's bound on nesting lies below 300.
  for (int i = 0; i < 300; ++i) {
    deep += "u ";
  }
  const std::string square = AiRectangle(0, 0, 50, 50) + "f";
  // Edges across the whole picture, more than cairo fills within the time limit.
  std::string zigzag = "0 0 m";
  for (int i = 0; i < 20000; ++i) {
    zigzag += " 100 100 l 0 0 l";
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Most of these files hold a square that would paint if it were reached, so it is the named
  // condition that keeps the picture away. The DOS EPS file is cut to 60 bytes while its header
  // still describes the whole script.
  const std::vector<Case> cases = {
      {"not PostScript", "hello, no drawing"},
      {"PDF based", "%PDF-1.5\n%%BoundingBox: 0 0 10 10\n" + square + "\n"},
      {"empty script", AiScript({})},
      {"only unpainted paths", AiScript({AiRectangle(0, 0, 50, 50) + "n", "0 0 m 10 10 l N"})},
      {"only a hidden layer", AiScript({"0 1 1 1 0 0 0 79 128 255 Lb", square, "LB"})},
      {"only text", AiScript({"0 To 1 0 0 1 50 50 0 Tp (A) Tx TO"})},
      {"only after the trailer", AiScript({"%%Trailer", square})},
      {"nesting past the bound", AiScript({deep, square})},
      {"a token past the bound", AiScript({std::string(70000, 'a'), square})},
      {"too complex to draw in time", AiScript({zigzag + " f"})},
      {"a DOS EPS header pointing past the end", test::DosEps(AiScript({square})).substr(0, 60)},
  };
  for (const Case& c : cases) {
    DrawnPicture drawn;
    const test::PilImage image = Draw("nothing.ai", c.bytes, &drawn);
    // The status must be kNothing, not just anything other than kDrawn, and it must come with a
    // reason. The cases share one PNG name, so a file wrongly left by one case also fails the
    // cases after it.
    EXPECT_EQ(drawn.status, Status::kNothing) << c.name << ": " << drawn.reason;
    EXPECT_FALSE(drawn.reason.empty()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "nothing.ai.png")) << c.name;
  }
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Calls the reader in this process, without the helper or cairo, and looks at the segments and
// points it builds.
TEST(AiOperators, PathsAreBuiltAsTheOperatorsSay) {
  const ai::AiDrawing drawing = ai::ReadAiDrawing(
      Bytes(AiScript({"1 2 m 3 4 l 5 6 7 8 9 10 c 11 12 13 14 v 15 16 17 18 y h f", "*u",
                      "0 0 m 1 0 L N", "5 5 m 6 5 L 6 6 L F", "*U"})));
  ASSERT_TRUE(drawing.read) << drawing.reason;
  // The f paints once and the compound path once, although the compound holds two subpaths.
  ASSERT_EQ(drawing.painted, 2U);
  using S = ai::Segment;
  // The three forms of curve all become kCurve with three points each. The h adds a kClose without
  // a point, and f adds no second one. The subpath ended by N stays in the list because the
  // compound's other subpath is painted.
  EXPECT_EQ(drawing.segments,
            (std::vector<S>{S::kMove, S::kLine, S::kCurve, S::kCurve, S::kCurve, S::kClose,
                            S::kMove, S::kLine, S::kMove, S::kLine, S::kLine}));
  std::vector<double> xy;
  for (const ai::Point& p : drawing.points) {
    xy.push_back(p.x);
    xy.push_back(p.y);
  }
  // v: the first control is the current point; y: the second is the end.
  EXPECT_EQ(xy, (std::vector<double>{1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 9, 10, 11, 12, 13, 14,
                                     15, 16, 17, 18, 17, 18, 0, 0, 1, 0,  5, 5,  6,  5,  6,  6}));
  ASSERT_EQ(drawing.items.size(), 2U);
  // The compound path is one item of both subpaths.
  EXPECT_EQ(drawing.items[1].first_segment, 6U);
  // The end is exclusive: segments 6 to 10 are the five of the two subpaths.
  EXPECT_EQ(drawing.items[1].segment_end, 11U);
  EXPECT_TRUE(drawing.items[1].fill);
  EXPECT_FALSE(drawing.items[1].stroke);
}

TEST(AiOperators, BoundsEndTheReading) {
  // The operand stack is cleared at its depth: the path after a flood still reads.
  std::string flood;
  // Three times the depth, so the stack fills up more than once before the path begins.
  for (std::size_t i = 0; i < ai::kMaxOperands * 3; ++i) {
    flood += "1 ";
  }
  const ai::AiDrawing flooded = ai::ReadAiDrawing(Bytes(AiScript({flood, "0 0 m 5 5 l f"})));
  EXPECT_TRUE(flooded.read);
  EXPECT_EQ(flooded.painted, 1U);

  // Points past the bound of one path.
  std::string long_path = "0 0 m\n";
  // The loop runs kMaxPathPoints + 1 times, and with the point of the move the path is two points
  // past the bound.
  for (std::size_t i = 0; i <= ai::kMaxPathPoints; ++i) {
    long_path += "1 1 l\n";
  }
  const ai::AiDrawing too_long = ai::ReadAiDrawing(Bytes(AiScript({long_path + "f"})));
  EXPECT_FALSE(too_long.read);
  EXPECT_NE(too_long.reason.find("points"), std::string::npos) << too_long.reason;

  // Coordinates are clamped, and what is no finite number is no number.
  const ai::AiDrawing wild =
      ai::ReadAiDrawing(Bytes(AiScript({"1e300 -1e300 m inf nan l 2 2 l f"})));
  ASSERT_TRUE(wild.read);
  // 1e300 is finite, so it counts as a number and is then clamped. inf and nan are dropped, which
  // leaves that l without operands and without a point: the move and 2 2 remain.
  ASSERT_EQ(wild.points.size(), 2U);
  EXPECT_EQ(wild.points[0].x, ai::kMaxCoordinate);
  EXPECT_EQ(wild.points[0].y, -ai::kMaxCoordinate);
}

// Illustrator 22's version 3.2 export, which carries no thumbnail.
TEST_F(AiDrawTest, TheVersion3SampleIsDrawn) {
  const std::string sample = std::string(GLEMU_SAMPLES_DIR) + "/ai/rect2_color.ai";
  if (!std::filesystem::exists(sample)) {
    // The absence is recorded under the test's full name before the skip.
    test::NoteSamplesAbsent("preview.AiDrawTest.TheVersion3SampleIsDrawn");
    GTEST_SKIP() << "samples absent";
  }
  const std::string png = dir_ / "rect2.png";
  const DrawnPicture drawn = DrawInHelper(DrawingKind::kAi, sample, png);
  ASSERT_EQ(drawn.status, Status::kDrawn) << drawn.reason;
  const test::PilImage image = test::ReadWithPil(png);
  ASSERT_TRUE(image.ok) << image.error;
  // %%BoundingBox: 317 -698 727 -196.
  EXPECT_EQ(image.width, 209);
  // The box is 410 x 502 points. The height takes the 256 pixels, and 410 * 256 / 502 = 209.08
  // gives a width of 209.
  EXPECT_EQ(image.height, 256);
  // Inside the first shape (0.835843 0 0.186587 0 k), and the paper in the top right corner.
  const double scale = 256.0 / 502;
  // The point 400,-300 of the drawing: 83 points from the left edge and 104 below the top, which
  // is pixel 42,53.
  const int x = static_cast<int>((400 - 317) * scale);
  const int y = static_cast<int>((-196 + 300) * scale);
  EXPECT_TRUE(Near(image.At(x, y), PillowCmyk(0.835843, 0, 0.186587, 0))) << Show(image.At(x, y));
  EXPECT_EQ(image.At(205, 2), kWhite);
}

}  // namespace
}  // namespace glemu
