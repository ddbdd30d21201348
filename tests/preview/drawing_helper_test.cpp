// Drawings without a preview drawn in the helper process: the pictures (read back with
// Pillow), what gives no picture, the helper's faults and time limit, and its limits.
#include "preview/drawing_helper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sanitizer.h"
#include "support/cmx_picture.h"
#include "support/pil.h"
#include "support/skip_note.h"
#include "support/temp_dir.h"

namespace glemu {
namespace {

using Status = DrawnPicture::Status;
using test::CmxShape;

// A 4 x 3 inch page: a red rectangle low on the left, a blue ellipse on the right, a green
// triangle at the top left. At 256 x 192 pixels an inch is 64 pixels.
std::string ThreeShapes() {
  // The numbers are left, bottom, right, top in inches, measured from the bottom left corner of
  // the page, then red, green, blue. Pixel rows count from the top, so y turns over: the rectangle
  // from y 0.5 to 1.5 covers rows (3 - 1.5) * 64 = 96 to (3 - 0.5) * 64 = 160, and columns 32 to
  // 128. The spots of the colour test depend on these places.
  return test::CmxPicture(4, 3,
                          {{CmxShape::Kind::kRectangle, 0.5, 0.5, 2.0, 1.5, 255, 0, 0},
                           {CmxShape::Kind::kEllipse, 2.5, 0.2, 3.8, 1.8, 0, 0, 255},
                           {CmxShape::Kind::kTriangle, 0.2, 1.8, 1.5, 2.8, 0, 160, 0}});
}

// A file that cannot be opened gives an empty string, the same as an empty file, so callers see a
// missing file as missing text and not as an error.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// True while the process has ended but its parent has not yet collected it. Once it is collected
// the stat file is gone, the line stays empty and the answer is false.
bool Zombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may itself hold spaces or a ')', so the last ')' is
  // the one that ends it. In "12 (a) b) Z 1" the state letter is two characters after that one.
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// Googletest builds a new fixture for each test, so every test has its own folder and a picture
// found there was made by that test.
class DrawingHelperTest : public ::testing::Test {
 protected:
  // Stores the bytes under the given name in the test's folder and returns the full path, ready to
  // pass to a draw call.
  std::string Drawing(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    test::WriteBytes(path, bytes);
    return path;
  }

  // Stays in the base class because a derived fixture writes a drawing into it while its own
  // members are being initialised.
  test::TempDir dir_;
};

TEST_F(DrawingHelperTest, DrawsTheShapesInTheirColours) {
  const std::string drawing = Drawing("shapes.cmx", ThreeShapes());
  const std::string png = dir_ / "1.png";
  const DrawnPicture drawn = DrawInHelper(DrawingKind::kCmx, drawing, png);
  ASSERT_EQ(drawn.status, Status::kDrawn) << drawn.reason;
  EXPECT_EQ(drawn.width, 256);
  EXPECT_EQ(drawn.height, 192);

  const test::PilImage image = test::ReadWithPil(png);
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.format, "PNG");
  ASSERT_EQ(image.width, 256);
  ASSERT_EQ(image.height, 192);
  struct Spot {
    int x, y;
    std::array<std::uint8_t, 3> rgb;
  };
  // The first three spots lie inside one shape each, away from its edges, so the colours can be
  // compared exactly: (80, 128) is 80 / 64 = 1.25 inches across and 3 - 128 / 64 = 1 inch up, the
  // rectangle's centre. The last two lie near opposite corners, outside the shapes, and must show
  // white paper.
  for (const Spot& spot :
       {Spot{80, 128, {255, 0, 0}}, Spot{202, 128, {0, 0, 255}}, Spot{54, 60, {0, 160, 0}},
        Spot{250, 5, {255, 255, 255}}, Spot{5, 186, {255, 255, 255}}}) {
    EXPECT_EQ(image.At(spot.x, spot.y), spot.rgb) << spot.x << "," << spot.y;
  }
}

TEST_F(DrawingHelperTest, KeepsThePageAspectWithTheLongerSideAt256) {
  // A 2 x 5 inch page filled by one rectangle: 102 x 256 pixels, all of it the colour.
  const std::string drawing = Drawing(
      "tall.cmx", test::CmxPicture(2, 5, {{CmxShape::Kind::kRectangle, 0, 0, 2, 5, 10, 20, 30}}));
  const std::string png = dir_ / "2.png";
  const DrawnPicture drawn = DrawInHelper(DrawingKind::kCmx, drawing, png);
  ASSERT_EQ(drawn.status, Status::kDrawn) << drawn.reason;
  const test::PilImage image = test::ReadWithPil(png);
  ASSERT_TRUE(image.ok) << image.error;
  // 256 * 2 / 5 = 102.4, which comes out as 102 whole pixels.
  EXPECT_EQ(image.width, 102);
  EXPECT_EQ(image.height, 256);
  EXPECT_EQ(image.At(51, 128), (std::array<std::uint8_t, 3>{10, 20, 30}));
}

// Checks the fixture apart from the helper: if the generated file were malformed, this test would
// tell that from a fault in the drawing code.
TEST_F(DrawingHelperTest, TheFixtureIsADrawingForLibcdrsOwnTool) {
  if (std::system("command -v cmx2xhtml > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "cmx2xhtml is not installed";
  }
  const std::string drawing = Drawing("shapes.cmx", ThreeShapes());
  const std::string out = dir_ / "shapes.xhtml";
  ASSERT_EQ(std::system(("cmx2xhtml '" + drawing + "' > '" + out + "'").c_str()), 0);
  const std::string xhtml = Slurp(out);
  // The tool writes colours in hexadecimal, so the triangle's green of 160 appears as a0.
  for (const char* fill : {"fill: #ff0000", "fill: #0000ff", "fill: #00a000"}) {
    EXPECT_NE(xhtml.find(fill), std::string::npos) << fill;
  }
}

// Input that yields no picture is kNothing with a reason, as opposed to kFailed, which the tests
// below expect for trouble with files or with the helper process. No picture file may be left
// behind either way.
TEST_F(DrawingHelperTest, WhatIsNoDrawingGivesNothing) {
  std::string truncated = ThreeShapes();
  truncated.resize(100);
  struct Case {
    const char* name;
    DrawingKind kind;
    std::string bytes;
  };
  // The last two cases hold a drawing that is valid as CMX, so what they test is the kind passed
  // in: it selects the reader, and neither the bytes nor the file name override it.
  const std::vector<Case> cases = {
      {"garbage.cmx", DrawingKind::kCmx, "hello, this is no drawing at all"},
      {"garbage.cdr", DrawingKind::kCdr, std::string(5000, '\x5a')},
      {"empty-file.cmx", DrawingKind::kCmx, ""},
      {"truncated.cmx", DrawingKind::kCmx, truncated},
      {"empty-page.cmx", DrawingKind::kCmx, test::CmxPicture(4, 3, {})},
      {"cmx-as-cdr.cdr", DrawingKind::kCdr, ThreeShapes()},
      {"unknown-kind.cmx", static_cast<DrawingKind>(9), ThreeShapes()},
  };
  for (const Case& c : cases) {
    const std::string png = dir_ / (std::string(c.name) + ".png");
    const DrawnPicture drawn = DrawInHelper(c.kind, Drawing(c.name, c.bytes), png);
    EXPECT_EQ(drawn.status, Status::kNothing) << c.name << ": " << drawn.reason;
    EXPECT_FALSE(drawn.reason.empty()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(png)) << c.name;
  }

  // Past the input cap (a sparse file): not read at all.
  const std::string huge = Drawing("huge.cmx", ThreeShapes());
  // Growing the file keeps the valid drawing at its start, so the size, one byte past the cap, is
  // what has to cause the refusal.
  std::filesystem::resize_file(huge, kMaxDrawingBytes + 1);
  const DrawnPicture drawn = DrawInHelper(DrawingKind::kCmx, huge, dir_ / "huge.png");
  EXPECT_EQ(drawn.status, Status::kNothing);
  EXPECT_EQ(drawn.reason, "the drawing is larger than 256 MiB");
}

TEST_F(DrawingHelperTest, WhatCannotBeOpenedOrWrittenFails) {
  const DrawnPicture missing =
      DrawInHelper(DrawingKind::kCmx, dir_ / "absent.cmx", dir_ / "absent.png");
  EXPECT_EQ(missing.status, Status::kFailed);
  EXPECT_NE(missing.reason.find("cannot open"), std::string::npos) << missing.reason;

  // The drawing is good here and the target folder does not exist, so the failure belongs to the
  // output side.
  const DrawnPicture unwritable = DrawInHelper(
      DrawingKind::kCmx, Drawing("shapes.cmx", ThreeShapes()), dir_ / "no-folder/1.png");
  EXPECT_EQ(unwritable.status, Status::kFailed);
  EXPECT_NE(unwritable.reason.find("cannot write"), std::string::npos) << unwritable.reason;

  // Constructing a helper with a program that does not exist raises nothing; the failure shows up
  // in the result of Draw.
  DrawingHelper nowhere("/nonexistent/glemu-draw");
  const DrawnPicture absent =
      nowhere.Draw(DrawingKind::kCmx, Drawing("shapes.cmx", ThreeShapes()), dir_ / "3.png");
  EXPECT_EQ(absent.status, Status::kFailed);
  EXPECT_NE(absent.reason.find("cannot be started"), std::string::npos) << absent.reason;
}

TEST_F(DrawingHelperTest, DrawsFromSeveralThreadsAtOnce) {
  const std::string drawing = Drawing("shapes.cmx", ThreeShapes());
  std::vector<std::thread> threads;
  // One int per thread, sized before the threads start, so each thread writes its own element
  // without a lock. A vector<bool> would pack the flags into shared words and make those writes
  // race.
  std::vector<int> drawn(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing it; the rest is
    // captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        const std::string png = dir_ / (std::to_string(t) + "-" + std::to_string(i) + ".png");
        // The comparison adds 1 for a drawn picture and 0 otherwise, so a thread whose five
        // drawings all succeed ends at 5.
        drawn[t] += DrawInHelper(DrawingKind::kCmx, drawing, png).status == Status::kDrawn;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(drawn, (std::vector<int>{5, 5, 5, 5}));
}

// The test build of the helper, with its crash, hang and probe requests.
class HelperFaultTest : public DrawingHelperTest {
 protected:
  // The request travels through the ordinary Draw call with a test value cast to DrawingKind. What
  // the probe found comes back in the reason text.
  DrawnPicture Probe(DrawingHelper& helper, DrawTestKind kind) {
    return helper.Draw(static_cast<DrawingKind>(kind), shapes_, dir_ / "probe.png");
  }
  // Used after a fault to show that drawing works again, and before one to have a helper running
  // whose process id can be noted.
  void ExpectDrawsAgain(DrawingHelper& helper) {
    const DrawnPicture again = helper.Draw(DrawingKind::kCmx, shapes_, dir_ / "again.png");
    EXPECT_EQ(again.status, Status::kDrawn) << again.reason;
  }

  // Base class members are constructed first, so dir_ already exists when this initialiser writes
  // into it.
  std::string shapes_ = Drawing("shapes.cmx", ThreeShapes());
};

TEST_F(HelperFaultTest, ACrashCostsThatDrawingOnly) {
  DrawingHelper helper(GLEMU_DRAW_TEST_HELPER);
  ExpectDrawsAgain(helper);
  const pid_t first = helper.HelperPid();
  const DrawnPicture crashed = Probe(helper, DrawTestKind::kCrash);
  EXPECT_EQ(crashed.status, Status::kFailed);
  // Signal 11, or under AddressSanitizer 31: its report starts a symbolizer, which the filter
  // forbids.
  EXPECT_NE(crashed.reason.find("was stopped by signal"), std::string::npos) << crashed.reason;
  // An id of 0 means that no helper is running; the next drawing has to start one.
  EXPECT_EQ(helper.HelperPid(), 0);
  // Signal 0 delivers nothing and just tests whether the process exists. A dead process that was
  // not collected still counts as existing, so a failing call proves that it was reaped.
  EXPECT_NE(::kill(first, 0), 0) << "the crashed helper was not reaped";
  ExpectDrawsAgain(helper);
}

TEST_F(HelperFaultTest, AHelperKilledBetweenDrawingsIsReplaced) {
  DrawingHelper helper(GLEMU_DRAW_TEST_HELPER);
  ExpectDrawsAgain(helper);
  const pid_t first = helper.HelperPid();
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  // The kill takes effect asynchronously. Waiting for the zombie state, for about two seconds at
  // most, makes sure that the next drawing meets a dead helper and not one still dying.
  for (int i = 0; i < 2000 && !Zombie(first); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ExpectDrawsAgain(helper);
  EXPECT_NE(helper.HelperPid(), first);
  EXPECT_NE(::kill(first, 0), 0) << "the killed helper was not reaped";
}

TEST_F(HelperFaultTest, ADrawingPastTheTimeLimitIsKilled) {
  DrawingHelper helper(GLEMU_DRAW_TEST_HELPER, std::chrono::milliseconds(300));
  // Starts the helper before the clock does, so the time measured below is that of the hanging
  // request.
  ExpectDrawsAgain(helper);
  const pid_t first = helper.HelperPid();
  const auto start = std::chrono::steady_clock::now();
  const DrawnPicture hung = Probe(helper, DrawTestKind::kHang);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(hung.status, Status::kFailed);
  EXPECT_EQ(hung.reason, "drawing it took longer than 300 ms");
  // The lower bound shows that the helper was not killed early; the upper one leaves room for a
  // slow machine but still catches a wait that ignores the limit.
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_NE(::kill(first, 0), 0) << "the hung helper was not reaped";
  ExpectDrawsAgain(helper);
}

TEST_F(HelperFaultTest, TheHelperCannotWriteConnectStartOrSignal) {
  DrawingHelper helper(GLEMU_DRAW_TEST_HELPER);
  const std::string before = Slurp(shapes_);

  const DrawnPicture writes = Probe(helper, DrawTestKind::kWriteFile);
  // The refused calls return errors without ending the process, so the helper lives on to report
  // them, and the result is kNothing, not kFailed.
  EXPECT_EQ(writes.status, Status::kNothing);
  for (const char* what : {"open for writing: refused", "create: refused", "unlink: refused",
                           "rename: refused", "truncate: refused"}) {
    EXPECT_NE(writes.reason.find(what), std::string::npos) << what << " in " << writes.reason;
  }
  // Checks the files themselves as well, not just what the helper says about them.
  EXPECT_EQ(Slurp(shapes_), before);
  EXPECT_FALSE(std::filesystem::exists(shapes_ + ".new"));

  const DrawnPicture sockets = Probe(helper, DrawTestKind::kSocket);
  EXPECT_NE(sockets.reason.find("inet socket: refused"), std::string::npos) << sockets.reason;
  EXPECT_NE(sockets.reason.find("unix socket: refused"), std::string::npos) << sockets.reason;

  const DrawnPicture signal = Probe(helper, DrawTestKind::kSignal);
  EXPECT_NE(signal.reason.find("signal to the parent: refused"), std::string::npos)
      << signal.reason;

  // AddressSanitizer reserves a vast range of addresses for itself, so the refusal of 2 GiB is
  // checked in builds without it.
  if (!kAddressSanitizer) {
    const DrawnPicture memory = Probe(helper, DrawTestKind::kAllocate);
    EXPECT_NE(memory.reason.find("2 GiB: refused"), std::string::npos) << memory.reason;
  }

  // A new program or process kills the helper (SIGSYS, 31).
  for (const DrawTestKind kind : {DrawTestKind::kExec, DrawTestKind::kFork}) {
    // Each of these probes ends its helper, so the second one also depends on a replacement being
    // started.
    const DrawnPicture killed = Probe(helper, kind);
    EXPECT_EQ(killed.status, Status::kFailed);
    EXPECT_NE(killed.reason.find("signal 31"), std::string::npos) << killed.reason;
  }
  ExpectDrawsAgain(helper);
}

// Answers that the caller must not trust, from a stand-in helper.
TEST_F(DrawingHelperTest, FaultyAnswersFailTheDrawing) {
  struct Case {
    const char* mode;
    const char* reason;
  };
  for (const Case& c : {Case{"garbage", "malformed answer"}, Case{"short", "exited with status 0"},
                        Case{"over-cap", "malformed answer"}, Case{"not-png", "not a PNG file"},
                        Case{"bad-png", "does not decode"}, Case{"wrong-size", "wrong size"},
                        Case{"exit", "exited with status 7"}}) {
    ::setenv("GLEMU_FAKE_DRAW_MODE", c.mode, 1);
    // A new helper for each case, created after the mode is set, since a process gets its
    // environment when it starts.
    DrawingHelper helper(GLEMU_FAKE_DRAW_HELPER);
    const std::string png = dir_ / "fake.png";
    const DrawnPicture drawn =
        helper.Draw(DrawingKind::kCmx, Drawing("shapes.cmx", ThreeShapes()), png);
    EXPECT_EQ(drawn.status, Status::kFailed) << c.mode;
    EXPECT_NE(drawn.reason.find(c.reason), std::string::npos) << c.mode << ": " << drawn.reason;
    EXPECT_FALSE(std::filesystem::exists(png)) << c.mode;
    // After a faulty answer the process is not kept for the next drawing.
    EXPECT_EQ(helper.HelperPid(), 0) << c.mode;
  }
  // A reason line comes back printable.
  ::setenv("GLEMU_FAKE_DRAW_MODE", "reason", 1);
  DrawingHelper helper(GLEMU_FAKE_DRAW_HELPER);
  const DrawnPicture nothing =
      helper.Draw(DrawingKind::kCmx, Drawing("shapes.cmx", ThreeShapes()), dir_ / "fake.png");
  EXPECT_EQ(nothing.status, Status::kNothing);
  // Compared exactly, including the three inner spaces and the one at the end: the text is not
  // trimmed.
  EXPECT_EQ(nothing.reason, "fake   reason ");
  ::unsetenv("GLEMU_FAKE_DRAW_MODE");
}

// The third-party samples, the CMX ones with their thumbnail offset cleared.
TEST_F(DrawingHelperTest, SamplesWithoutAPreviewAreDrawn) {
  const std::string samples = GLEMU_SAMPLES_DIR;
  if (!std::filesystem::is_directory(samples + "/cmx") ||
      !std::filesystem::exists(samples + "/cdr/probe.cdr")) {
    test::NoteSamplesAbsent("preview.DrawingHelperTest.SamplesWithoutAPreviewAreDrawn");
    GTEST_SKIP() << "samples absent";
  }
  std::vector<std::pair<DrawingKind, std::string>> drawings;
  for (const auto& entry : std::filesystem::directory_iterator(samples + "/cmx")) {
    if (entry.path().extension() != ".cmx") {
      continue;
    }
    std::string bytes = Slurp(entry.path().string());
    // The four bytes replaced next are 112 to 115, so the file must have at least 116.
    ASSERT_GE(bytes.size(), 116U) << entry.path();
    bytes.replace(112, 4, "\xFF\xFF\xFF\xFF");
    // The changed bytes go to a copy in the test's folder; the sample itself stays as it is.
    drawings.emplace_back(DrawingKind::kCmx, Drawing(entry.path().filename().string(), bytes));
  }
  drawings.emplace_back(DrawingKind::kCdr, samples + "/cdr/probe.cdr");
  for (const auto& [kind, path] : drawings) {
    const std::string png = dir_ / (std::filesystem::path(path).filename().string() + ".png");
    const DrawnPicture drawn = DrawInHelper(kind, path, png);
    ASSERT_EQ(drawn.status, Status::kDrawn) << path << ": " << drawn.reason;
    const test::PilImage image = test::ReadWithPil(png);
    ASSERT_TRUE(image.ok) << image.error;
    // The samples differ in shape, so just the longer side is known beforehand.
    EXPECT_EQ(std::max(image.width, image.height), 256) << path;
  }
}

}  // namespace
}  // namespace glemu
