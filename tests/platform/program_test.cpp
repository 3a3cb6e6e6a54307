// The module program as users' automation runs it: key scripts from a file
// or standard input, the screen log, exit statuses and a program start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/e2e.h"

namespace {

using klgtest::readFile;
using klgtest::writeFile;

struct ProgramRun {
  int status = -1;
  std::string err;
  std::string log;
};

// Runs the program in dir with `args`; standard input from stdinText.
ProgramRun runIn(const klgtest::Install& inst, const std::string& args,
                 const std::string& stdinText = "", const std::string& date = klgtest::kTestDate) {
  ProgramRun r;
  writeFile(inst.file(".stdin"), stdinText);
  ::unlink(inst.file(".log").c_str());
  std::string cmd = "cd '" + inst.dir.path + "' && KLG_DATE='" + date + "' '" +
                    KLG_MODULE_PROGRAM + "' " + args + " <.stdin >/dev/null 2>.stderr";
  int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = readFile(inst.file(".stderr"));
  if (klgtest::exists(inst.file(".log"))) r.log = readFile(inst.file(".log"));
  return r;
}

TEST(Program, BadScriptsEndWithAMessageAndStatus2) {
  klgtest::Install inst;
  ::mkdir(inst.file("folder").c_str(), 0755);
  struct Case {
    std::string script;  // empty: no file written
    std::string args;
  } cases[] = {
      {"1<Nope>", "--keys .k"},
      {"<Enter", "--keys .k"},
      {"", "--keys missing.keys"},
      {"", "--keys folder"},
      {"<Esc>", "--keys .k --screen-log folder/none/log"},
      {"", "--frobnicate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + " " + c.script);
    if (!c.script.empty()) writeFile(inst.file(".k"), c.script);
    ProgramRun r = runIn(inst, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("klgspcft"), std::string::npos) << r.err;
  }
  // A date that is not MM-DD-YYYY would break every date on the screens.
  for (const char* date : {"12/22/2026", "1-2-2026", "13-01-2026", "12-22-26"}) {
    SCOPED_TRACE(date);
    writeFile(inst.file(".k"), "<Esc>");
    ProgramRun r = runIn(inst, "--keys .k", "", date);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("KLG_DATE"), std::string::npos) << r.err;
  }
  // Nothing of the installation was touched by a refused run.
  EXPECT_FALSE(klgtest::exists(inst.file("FDRIVERS.KLG")));
}

TEST(Program, KeysFromStandardInputAndOneFramePerSnapPlusTheLast) {
  klgtest::Install inst;
  ProgramRun r = runIn(inst, "--keys - --screen-log .log", "<sNaP>\r\n<eSc>\n<SNAP>");
  EXPECT_EQ(r.status, 3) << "the script ran out at the exit prompt";
  auto frames = klgtest::parseScreenLog(r.log);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].row_(22).rfind(" \u2551  _ <-----Enter Your Selection ", 0), 0u);
  EXPECT_EQ(frames[2].row_(25),
            klgtest::row80("    Press <Enter> to Exit or <Esc> to Return to SF Module _"));
  // Header and size of every frame, byte for byte.
  size_t at = 0;
  for (int n = 1; n <= 3; ++n) {
    std::string header = "--- screen " + std::to_string(n) + " cursor ";
    ASSERT_EQ(r.log.compare(at, header.size(), header), 0) << n;
    at = r.log.find('\n', at) + 1;
    for (int row = 0; row < 25; ++row) at = r.log.find('\n', at) + 1;
  }
  EXPECT_EQ(at, r.log.size());
  EXPECT_NE(r.log.find("\n--- screen 3 cursor 25,59 beeps 1\n"), std::string::npos);
}

TEST(Program, ALogIsAppendedToAcrossRuns) {
  klgtest::Install inst;
  writeFile(inst.file(".k"), "<Esc>");
  writeFile(inst.file("frames.log"), "kept\n");
  runIn(inst, "--keys .k --screen-log frames.log");
  std::string log = readFile(inst.file("frames.log"));
  EXPECT_EQ(log.rfind("kept\n--- screen 1 cursor ", 0), 0u);
}

TEST(Program, AStartedProgramReplacesTheModuleAfterTheLastFrame) {
  klgtest::Install inst;
  ::unlink(inst.file("KLGMMENU").c_str());  // the sample's own stand-in would be found first
  // The stand-in tells whether it inherited the screen log and what it found.
  writeFile(inst.file("KlgMMenu.sh"),
            "#!/bin/sh\n"
            "n=0; for f in /proc/$$/fd/*; do [ \"$(readlink $f)\" = \"$PWD/.log\" ] && n=1; done\n"
            "echo $n > inherited.txt; cp .log seen.log; exit 9\n");
  ::chmod(inst.file("KlgMMenu.sh").c_str(), 0755);
  ProgramRun r = runIn(inst, "--keys - --screen-log .log", "<Esc><Enter>");
  EXPECT_EQ(r.status, 9) << "the stand-in's status is the run's status";
  EXPECT_EQ(readFile(inst.file("inherited.txt")), "0\n");
  // The frame was in the log before the program started.
  auto frames = klgtest::parseScreenLog(readFile(inst.file("seen.log")));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].row_(1), klgtest::row80(""));
}

}  // namespace
