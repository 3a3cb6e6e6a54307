// Finding a module program to start, and a program that cannot start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/errors.h"
#include "platform/programstart.h"
#include "platform/screen/console.h"
#include "platform/screen/scripted.h"
#include "support/e2e.h"

namespace {

using klgtest::readFile;
using klgtest::settingsIn;
using klgtest::TempDir;
using klgtest::writeFile;

void makeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

TEST(ProgramStart, FindsTheProgramCaseBlindWithOrWithoutOneExtension) {
  TempDir work, drive;
  klg::Settings s = settingsIn(work);
  s.drives['B' - 'A'] = drive.path;
  auto put = [](const std::string& path, mode_t mode) {
    writeFile(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), mode);
  };
  put(work.file("klgmmenu.sh"), 0755);
  put(work.file("KLGSURN.A.B"), 0755);   // two extensions: another name
  put(work.file("KLGPRNT"), 0644);       // not executable
  makeDir(drive.file("progs"));
  put(drive.file("progs/KlgEdit"), 0755);
  put(drive.file("progs/klgedit.exe"), 0755);

  EXPECT_EQ(klg::findProgram(s, "", "KLGMMENU"), work.file("klgmmenu.sh"));
  EXPECT_EQ(klg::findProgram(s, "", "KLGSURN"), "");
  EXPECT_EQ(klg::findProgram(s, "", "KLGPRNT"), "");
  EXPECT_EQ(klg::findProgram(s, "", "KLGMM"), "");  // a prefix of a name is no match
  // The name without an extension wins over one with.
  EXPECT_EQ(klg::findProgram(s, "B:\\PROGS\\", "KLGEDIT"), drive.path + "/progs/KlgEdit");
  EXPECT_EQ(klg::findProgram(s, "B:\\NONE\\", "KLGEDIT"), "");
  // The name as written, where it is a program, beside one in another case;
  // where it is no program (not executable, a folder), the other case's.
  put(work.file("KLGSTAMP"), 0755);
  put(work.file("klgstamp"), 0755);
  put(work.file("klgprnt.sh"), 0755);
  makeDir(work.file("KLGDIR"));
  put(work.file("KlgDir"), 0755);
  put(work.file("KLGPLAIN"), 0644);
  put(work.file("klgplain"), 0755);
  EXPECT_EQ(klg::findProgram(s, "", "KLGSTAMP"), work.file("KLGSTAMP"));
  EXPECT_EQ(klg::findProgram(s, "", "klgstamp"), work.file("klgstamp"));
  EXPECT_EQ(klg::findProgram(s, "", "KLGPRNT"), work.file("klgprnt.sh"));
  EXPECT_EQ(klg::findProgram(s, "", "KLGDIR"), work.file("KlgDir"));
  EXPECT_EQ(klg::findProgram(s, "", "KLGPLAIN"), work.file("klgplain"));

  klg::Console console;
  console.backend = klg::makeScriptedBackend({}, "");
  auto starter = klg::makeExecStarter();
  EXPECT_EQ(starter->start(s, console, "", "KLGNONE"), klg::kErrFileNotFound);
  // Found but not startable (no program format the host knows): still "not found".
  writeFile(work.file("KLGBAD"), std::string("\x7F" "ELF\x01\x01 not a program", 20));
  ::chmod(work.file("KLGBAD").c_str(), 0755);
  EXPECT_EQ(starter->start(s, console, "", "KLGBAD"), klg::kErrFileNotFound);
}

}  // namespace
