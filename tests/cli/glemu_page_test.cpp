/*
 * Runs the glemu-page program as a child process and checks its exit status, its two output
 * streams and the page it leaves in the work folder. Page builds a shell command, runs it to its
 * end and returns an Outcome; RunTogether starts several runs at once for the test of the shared
 * work folder. Both drop TEMP and TMPDIR and set temp, so that the work folder becomes _Glemu
 * inside a folder of the test. The tests expect status 0 for success, 2 for a wrong command line
 * and 1 for a run that fails later.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using glemu::test::Exists;
using glemu::test::ReadBytes;
using glemu::test::TempDir;
using glemu::test::WriteBytes;

// A status of -1 means that the command did not exit normally.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class GlemuPage : public ::testing::Test {
 protected:
  // shell runs first in the same shell; temp_value replaces the temp folder.
  Outcome Page(const std::string& args, const std::string& cwd = "", const std::string& shell = "",
               const std::string& temp_value = "") {
    // popen captures only standard output, so errors go to a file. It lies beside the work folder,
    // not in it, and so does not disturb the checks that the work folder is absent or empty.
    const std::string err_file = temp / "stderr";
    // The shell text is pasted in as it stands and must end with its own separator, as in "ulimit
    // -f 1; ". The arguments are pasted raw too, so callers put quotes around paths.
    std::string command = shell + "env -u TEMP -u TMPDIR temp='" +
                          (temp_value.empty() ? temp.path() : temp_value) + "' ";
    if (!cwd.empty()) {
      command = "cd '" + cwd + "' && " + command;
    }
    command += std::string(GLEMU_PAGE_BINARY) + " " + args + " 2>'" + err_file + "'";
    Outcome run;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 4096> chunk{};
    // The output is read to its end before the wait below; a child with more output than the pipe
    // holds would otherwise block forever.
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) {
      run.out.append(chunk.data(), n);
    }
    // release keeps the deleter from closing the stream a second time. The explicit pclose is
    // needed for the exit status, which the deleter would discard.
    const int raw = ::pclose(pipe.release());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = ReadBytes(err_file);
    return run;
  }
  // Gives the path only and creates nothing, so a test can check that a run made no work folder.
  std::string Work() const { return temp / "_Glemu"; }
  // GoogleTest builds a new fixture for each test, so both folders belong to one test alone.
  TempDir temp;
  TempDir drawings;
};

TEST_F(GlemuPage, PrintsThePagePath) {
  WriteBytes(drawings / "a.cmx", "x");
  WriteBytes(drawings / "b.ai", "x");
  WriteBytes(Work() + "-not-there", "");
  const Outcome run = Page("'" + drawings.path() + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Work() + "/index.htm\n");
  const std::string page = ReadBytes(Work() + "/index.htm");
  // Without --types the XAR heading appears although there is no such drawing, while AI stays off
  // although b.ai exists.
  EXPECT_NE(page.find("*.XAR Files"), std::string::npos);
  EXPECT_NE(page.find("a.cmx"), std::string::npos);
  EXPECT_EQ(page.find("*.AI Files"), std::string::npos);
}

TEST_F(GlemuPage, OptionsChooseTypesColumnsAndScale) {
  WriteBytes(drawings / "b.ai", "x");
  // Both forms of a value, and an option after the folder.
  const Outcome run = Page("--types AI,Cmx '" + drawings.path() + "' --columns=1 --scale 300");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string page = ReadBytes(Work() + "/index.htm");
  EXPECT_EQ(page.find("*.XAR Files"), std::string::npos);
  // CMX comes before AI although the option names them the other way round, so the page keeps its
  // own order of types.
  EXPECT_LT(page.find("*.CMX Files"), page.find("*.AI Files"));
  // One column: a row break after the one cell; scale 300 for the 100 x 50 no-thumbnail
  // picture.
  EXPECT_NE(page.find("b.ai</font></a></td>\r\n</tr>\n\r<tr></tr>"), std::string::npos);
  EXPECT_NE(page.find("width=\"300\" height=\"150\""), std::string::npos);
}

TEST_F(GlemuPage, DefaultsToTheCurrentDirectory) {
  WriteBytes(drawings / "c.cmx", "x");
  const Outcome run = Page("--types=cmx", drawings.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadBytes(Work() + "/index.htm").find(drawings / "c.cmx"), std::string::npos);
}

TEST_F(GlemuPage, ErrorsWriteNothing) {
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"--types=xar,svg .", 2, "unknown type"},
      {"--types= .", 2, "--types needs at least one type"},
      {"--types=xar, .", 2, "unknown type"},
      {"--columns=many .", 2, "--columns"},
      // Out of range is refused rather than brought into range: a typo does not pass silently.
      {"--columns=0 .", 2, "--columns needs a whole number from 1 to 1000, not '0'"},
      {"--columns 1001 .", 2, "from 1 to 1000, not '1001'"},
      {"--columns=99999999999999999999 .", 2, "--columns"},
      {"--scale=1000 .", 2, "--scale needs a whole number from 50 to 300"},
      {"--wait=-1 .", 2, "--wait needs a whole number from 0 to 3600"},
      {". --columns", 2, "--columns needs a value"},
      {"--bogus .", 2, "unknown option '--bogus'"},
      {"-x .", 2, "unknown option '-x'"},
      {". .", 2, "only one FOLDER"},
      {"-", 2, "'-' is not read"},
      {"'" + drawings.path() + "/missing'", 1,
       "cannot read the folder '" + drawings / "missing" + "': No such file or directory"},
  };
  // The work folder is shared by all the cases and never removed between them, so a case that
  // created it would make the later ones fail as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome run = Page(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n') <= 2, true);
    EXPECT_TRUE(run.out.empty());
    EXPECT_FALSE(Exists(Work()));
  }
}

TEST_F(GlemuPage, UnusableWorkFolderFails) {
  std::filesystem::create_directory(Work());
  // The mode given at creation is cut by the umask, so write permission for everybody is set
  // separately. The program must refuse such a folder and leave it empty.
  std::filesystem::permissions(Work(), std::filesystem::perms::all);
  const Outcome run = Page("'" + drawings.path() + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(Work()), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(Work()));
}

TEST_F(GlemuPage, APageThatCannotBeWrittenFails) {
  // Twenty drawings make the page longer than the 512 bytes that the second case allows.
  for (int i = 0; i < 20; ++i) {
    WriteBytes(drawings / ("drawing" + std::to_string(i) + ".cmx"), "x");
  }
  struct Case {
    const char* what;
    std::string shell;
    std::string reason;
  };
  const Case cases[] = {
      {"a folder named index.htm", "", "Is a directory"},
      // A full file system: no file may grow past 512 bytes, and the signal is ignored so the
      // write fails instead.
      {"a full file system", "trap '' XFSZ; ulimit -f 1; ", "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without a work folder; the index.htm folder of the first would otherwise
    // fail the second for the wrong reason.
    std::filesystem::remove_all(Work());
    if (c.shell.empty()) {
      std::filesystem::create_directories(Work() + "/index.htm");
    }
    // The file size limit is inherited by the program and holds for the stderr file too, so the
    // message has to fit within it.
    const Outcome run = Page("'" + drawings.path() + "'", "", c.shell);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("glemu-page: The page " + Work() +
                           "/index.htm cannot be written: " + c.reason),
              std::string::npos)
        << run.err;
  }
}

TEST_F(GlemuPage, ARelativeTempFolderGivesAbsolutePaths) {
  WriteBytes(drawings / "c.cmx", "x");
  std::filesystem::create_directory(temp / "tmp");
  // The temp folder "tmp" is relative to the current directory, which is set to temp. The printed
  // path and the picture's src must still be absolute: a browser would resolve a relative src
  // against the page's own folder.
  const Outcome run = Page("--types=cmx '" + drawings.path() + "'", temp.path(), "", "tmp");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, temp / "tmp/_Glemu/index.htm\n");
  const std::string page = ReadBytes(temp / "tmp/_Glemu/index.htm");
  EXPECT_NE(page.find("src=\"" + temp / "tmp/_Glemu/c.cmx.bmp\""), std::string::npos) << page;
}

TEST_F(GlemuPage, AFolderNamedLikeAnOptionAfterTheEndOfOptions) {
  std::filesystem::create_directory(drawings / "--columns=2");
  WriteBytes(drawings / "--columns=2/c.cmx", "x");
  // After "--" the argument names a folder in the current directory. Read as an option, it would
  // leave the current directory to be listed, and c.cmx is not directly in there.
  const Outcome run = Page("--types=cmx -- --columns=2", drawings.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadBytes(Work() + "/index.htm").find("c.cmx"), std::string::npos);
}

TEST_F(GlemuPage, HelpAndVersion) {
  for (const char* option : {"--help", "-h"}) {
    const Outcome help = Page(option);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: glemu-page"), std::string::npos);
  }
  const Outcome version = Page("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("1.0.0.0"), std::string::npos);
}

}  // namespace

// Runs glemu-page on each folder at once, all with the same work folder, and returns the runs in
// the order they ended.
struct Ended {
  // The index of the run in the args given to RunTogether.
  std::size_t which = 0;
  int status = -1;
  std::string out;
  std::string err;
};

std::vector<Ended> RunTogether(const std::string& temp, const std::vector<std::string>& args) {
  std::vector<pid_t> pids;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string out = temp + "/out" + std::to_string(i);
    // With exec the shell is replaced by env and then by glemu-page, so the process waited for is
    // the program itself. Each run writes to files of its own, so the outputs do not mix.
    const std::string command = "exec env -u TEMP -u TMPDIR temp='" + temp + "' " +
                                GLEMU_PAGE_BINARY + " " + args[i] + " >'" + out + "' 2>'" + out +
                                ".err'";
    const pid_t pid = ::fork();
    // The child must never return into the test code. If execl fails, _exit ends it without
    // flushing the buffers or running the exit handlers copied from the parent.
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    pids.push_back(pid);
  }
  std::vector<Ended> ended;
  while (ended.size() < pids.size()) {
    int raw = 0;
    // Waits for whichever child ends next, which gives the result its order. The position of its
    // pid leads back to the index in args.
    const pid_t pid = ::waitpid(-1, &raw, 0);
    const auto it = std::find(pids.begin(), pids.end(), pid);
    if (it == pids.end()) {
      continue;
    }
    Ended run;
    run.which = static_cast<std::size_t>(it - pids.begin());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadBytes(temp + "/out" + std::to_string(run.which));
    run.err = ReadBytes(temp + "/out" + std::to_string(run.which) + ".err");
    ended.push_back(run);
  }
  return ended;
}

// Two runs on one work folder: the second waits for the first, or with --wait=0 fails; a run
// that succeeds leaves a page of its own folder alone.
TEST_F(GlemuPage, OneRunAtATimeHoldsTheWorkFolder) {
  TempDir a;
  TempDir b;
  // Three hundred drawings keep each run busy long enough for the two to overlap.
  for (int i = 0; i < 300; ++i) {
    WriteBytes(a / ("a" + std::to_string(i) + ".cmx"), "x");
    WriteBytes(b / ("b" + std::to_string(i) + ".cmx"), "x");
  }
  // Returns 0 for a page of folder a and 1 for one of b, the same numbers as the runs' indexes. A
  // page that shows both folders or neither gives -1, which matches no run.
  const auto page_of = [&](const std::string& page) {
    const bool has_a = page.find(a / "a0.cmx") != std::string::npos;
    const bool has_b = page.find(b / "b0.cmx") != std::string::npos;
    return has_a == has_b ? -1 : (has_a ? 0 : 1);
  };
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const auto ended = RunTogether(
        temp.path(), {"--types=cmx '" + a.path() + "'", "--types=cmx '" + b.path() + "'"});
    for (const Ended& run : ended) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, Work() + "/index.htm\n");
    }
    // The one that ended last wrote last, after the other had let go, and its page is whole.
    const std::string page = ReadBytes(Work() + "/index.htm");
    EXPECT_EQ(page_of(page), static_cast<int>(ended.back().which));
    // A whole page has one tab for each of the 300 drawings; one cut short or mixed with the other
    // run's would have another count.
    EXPECT_EQ(std::count(page.begin(), page.end(), '\t'), 300);
  }
  int refused = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const auto ended = RunTogether(
        temp.path(), {"--types=cmx '" + a.path() + "'", "--wait=0 --types=cmx '" + b.path() + "'"});
    const std::string page = ReadBytes(Work() + "/index.htm");
    for (const Ended& run : ended) {
      if (run.status == 0) {
        continue;
      }
      // Only the second run has --wait=0, so it alone may be refused; the first waits for its
      // turn.
      EXPECT_EQ(run.which, 1U);
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(run.out.empty());
      EXPECT_NE(run.err.find("is in use by another Glemu program"), std::string::npos) << run.err;
      ++refused;
    }
    // The page is the folder of the last run that succeeded.
    const Ended& last_ok = ended.back().status == 0 ? ended.back() : ended.front();
    EXPECT_EQ(page_of(page), static_cast<int>(last_ok.which));
  }
  // Whether the runs collide in a given round is a matter of timing. At least one round must have
  // done so, or the checks of the refusal never ran.
  EXPECT_GT(refused, 0);
}
