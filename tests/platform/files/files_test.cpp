// The host side of the module: DOS names, line and record files, the
// printer and screen devices, and finding a module program to start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/screen/console.h"
#include "printer/devices.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/programstart.h"
#include "platform/screen/scripted.h"
#include "support/e2e.h"

namespace {

using klgtest::readFile;
using klgtest::TempDir;
using klgtest::writeFile;

klg::Settings settingsIn(const TempDir& dir) {
  klg::Settings s;
  s.workDir = dir.path;
  return s;
}

void makeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

TEST(HostPath, DrivesFoldersAndCaseBlindComponents) {
  TempDir work, drive;
  makeDir(drive.file("klg"));
  writeFile(drive.file("klg/smith.ped"), "x");
  klg::Settings s = settingsIn(work);
  s.drives['C' - 'A'] = drive.path;
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\KLG\\SMITH.PED", drive.path + "/klg/smith.ped"},  // existing, other case
      {"c:\\klg\\Smith.Ped", drive.path + "/klg/smith.ped"},
      {"C:\\KLG\\JONES.PED", drive.path + "/klg/JONES.PED"},  // new file as written
      {"C:\\NEW\\A.TXT", drive.path + "/NEW/A.TXT"},
      {"B:\\KLG\\SMITH.PED", work.path + "/KLG/SMITH.PED"},   // drive without a mapping
      {"SAMPLE.DBI", work.path + "/SAMPLE.DBI"},               // no drive
      {"A:PRINTSPC.1", work.path + "/PRINTSPC.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(klg::hostPath(s, c.dos), c.host) << c.dos;
  EXPECT_TRUE(klg::fileExists(s, "C:\\KLG\\SMITH.PED"));
  EXPECT_FALSE(klg::fileExists(s, "C:\\KLG"));  // a folder is no file
  EXPECT_FALSE(klg::fileExists(s, "C:\\KLG\\JONES.PED"));
  EXPECT_EQ(klg::deleteFile(s, "C:\\KLG\\SMITH.PED"), 0);
  EXPECT_FALSE(klg::fileExists(s, "C:\\KLG\\SMITH.PED"));
  EXPECT_EQ(klg::deleteFile(s, "C:\\KLG\\SMITH.PED"), klg::kErrFileNotFound);
}

TEST(LineFiles, LineEndsCtrlZAndShortFiles) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  struct Case {
    std::string bytes;
    int count;
    std::vector<std::string> lines;
    int code;
  } cases[] = {
      {"A\r\nB\r\n", 2, {"A", "B"}, 0},
      {"A\nB\n", 2, {"A", "B"}, 0},
      {"A\nB", 2, {"A", "B"}, 0},                 // last line without an end
      {"A\r\n\r\nC\r\n", 3, {"A", "", "C"}, 0},   // an empty line is a line
      {"A\r\nB\x1A\r\nC\r\n", 3, {"A", "B"}, klg::kErrReadPastEnd},
      {"A\r\n", 2, {"A"}, klg::kErrReadPastEnd},
      {"A\r\nB\r\nC\r\n", 2, {"A", "B"}, 0},      // only the lines asked for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    writeFile(dir.file("T.KLG"), c.bytes);
    std::vector<std::string> lines;
    EXPECT_EQ(klg::readLines(s, "t.klg", c.count, lines), c.code);
    EXPECT_EQ(lines, c.lines);
  }
  std::vector<std::string> none;
  EXPECT_EQ(klg::readLines(s, "MISSING.KLG", 1, none), klg::kErrFileNotFound);

  ASSERT_EQ(klg::writeLinesReplacing(s, "OUT.KLG", {"ONE", "", "THREE"}), 0);
  EXPECT_EQ(readFile(dir.file("OUT.KLG")), "ONE\r\n\r\nTHREE\r\n");
}

TEST(RecordFiles, PastTheEndIsZeroAndAnyNumberIsWritten) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  writeFile(dir.file("R.DAT"), "AAAABBBBCC");  // two records and part of a third
  klg::RecordFile f;
  ASSERT_EQ(klg::recordOpen(s, "R.DAT", 4, f), 0);
  uint8_t buf[4];
  ASSERT_EQ(klg::recordRead(f, 2, buf), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "BBBB");
  ASSERT_EQ(klg::recordRead(f, 3, buf), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), std::string("CC\0\0", 4));
  ASSERT_EQ(klg::recordRead(f, 32767, buf), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), std::string(4, '\0'));
  EXPECT_EQ(klg::recordRead(f, 0, buf), klg::kErrBadRecordNumber);
  EXPECT_EQ(klg::recordRead(f, -3, buf), klg::kErrBadRecordNumber);

  const uint8_t rec[4] = {'W', 'X', 'Y', 'Z'};
  ASSERT_EQ(klg::recordWrite(f, 5, rec), 0);
  EXPECT_EQ(klg::recordWrite(f, 0, rec), klg::kErrBadRecordNumber);
  klg::recordClose(f);
  EXPECT_EQ(readFile(dir.file("R.DAT")), std::string("AAAABBBBCC\0\0\0\0\0\0WXYZ", 20));

  // A record file that is not there reads as empty when opened read-only.
  klg::RecordFile missing;
  ASSERT_EQ(klg::recordOpenReadOnly(s, "NONE.PED", 4, missing), 0);
  ASSERT_EQ(klg::recordRead(missing, 1, buf), 0);
  EXPECT_EQ(buf[0], 0);
}

TEST(ErrorCodes, HostErrorsMapOntoTheTable) {
  struct Case {
    int err, code;
  } cases[] = {
      {0, 0},           {ENOENT, 53},  {ENOSPC, 61}, {EFBIG, 61}, {EDQUOT, 61},
      {ENXIO, 71},      {ENODEV, 71},  {ENOMEDIUM, 71}, {EPIPE, 25}, {EACCES, 70},
      {EROFS, 70},      {EISDIR, 75},  {ENOTDIR, 76}, {ENAMETOOLONG, 64}, {EMFILE, 67},
      {EIO, 57},
  };
  for (const auto& c : cases) EXPECT_EQ(klg::errorCodeFromErrno(c.err), c.code) << c.err;
}

struct Channel {
  klg::Console console;
  klg::OutputChannel ch;
};

TEST(Printers, CaptureFilesAreAppendedToAndBytesPassUnchanged) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  Channel c;
  writeFile(dir.file("LPT1.PRN"), "OLD\r\n");
  // Printer codes and CP437 text are the printer's language: nothing changes.
  const std::string bytes = std::string("\x1B\x0F\xC9\xCD\xBB\x0C", 6) + "X\r\n";
  ASSERT_EQ(klg::channelOpen(c.ch, s, c.console, "LPT1:", klg::FileWrite::Create), 0);
  ASSERT_EQ(klg::channelWrite(c.ch, bytes), 0);
  ASSERT_EQ(klg::channelClose(c.ch), 0);
  EXPECT_EQ(readFile(dir.file("LPT1.PRN")), "OLD\r\n" + bytes);

  s.lpt2 = dir.file("office.prn");
  ASSERT_EQ(klg::channelOpen(c.ch, s, c.console, "LPT2:", klg::FileWrite::Create), 0);
  ASSERT_EQ(klg::channelWrite(c.ch, "TWO\r\n"), 0);
  ASSERT_EQ(klg::channelClose(c.ch), 0);
  EXPECT_EQ(readFile(dir.file("office.prn")), "TWO\r\n");
  EXPECT_FALSE(klgtest::exists(dir.file("LPT2.PRN")));
}

TEST(Printers, LinesLongerThan132Continue) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  Channel c;
  ASSERT_EQ(klg::channelOpen(c.ch, s, c.console, "LPT1:", klg::FileWrite::Create), 0);
  ASSERT_EQ(klg::channelWrite(c.ch, std::string(132, 'a') + "\r\n"), 0);  // fits exactly
  ASSERT_EQ(klg::channelWrite(c.ch, std::string(100, 'b')), 0);
  ASSERT_EQ(klg::channelWrite(c.ch, std::string(40, 'c') + "\r\n"), 0);
  ASSERT_EQ(klg::channelClose(c.ch), 0);
  EXPECT_EQ(readFile(dir.file("LPT1.PRN")),
            std::string(132, 'a') + "\r\n" + std::string(100, 'b') + std::string(32, 'c') +
                "\r\n" + std::string(8, 'c') + "\r\n");
}

TEST(Printers, PrintCommandsGetTheBytesAndFailuresAreDeviceFaults) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  Channel c;
  s.lpt1 = "|cat > '" + dir.file("job.out") + "'";
  ASSERT_EQ(klg::channelOpen(c.ch, s, c.console, "LPT1:", klg::FileWrite::Create), 0);
  ASSERT_EQ(klg::channelWrite(c.ch, std::string("JOB\x0C\r\n", 6)), 0);
  ASSERT_EQ(klg::channelClose(c.ch), 0);
  // The job is over when the channel is closed, not when the module ends.
  EXPECT_EQ(readFile(dir.file("job.out")), std::string("JOB\x0C\r\n", 6));

  // A command that cannot start is refused at the opening; one that runs
  // and fails is a device fault at the end of its job.
  struct Bad {
    const char* command;
    int atOpen, atClose;
  };
  for (const Bad& bad : {Bad{"|exit 3", 0, klg::kErrDeviceFault},
                         Bad{"|no-such-print-command-klg -x", klg::kErrFileNotFound, 0}}) {
    SCOPED_TRACE(bad.command);
    s.lpt1 = bad.command;
    ASSERT_EQ(klg::channelOpen(c.ch, s, c.console, "LPT1:", klg::FileWrite::Create), bad.atOpen);
    if (bad.atOpen != 0) continue;
    klg::channelWrite(c.ch, "X\r\n");
    EXPECT_EQ(klg::channelClose(c.ch), bad.atClose);
  }
}

TEST(ScreenDevice, TextLandsAtTheCursorWithLineEndsAndBeeps) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  Channel c;
  klg::screenClear(c.console.screen);
  klg::screenLocate(c.console.screen, 3, 5);
  ASSERT_EQ(klg::channelOpen(c.ch, s, c.console, "SCRN:", klg::FileWrite::Create), 0);
  ASSERT_EQ(klg::channelWrite(c.ch, "AB\r\nC\a\r\n\r\nD"), 0);
  ASSERT_EQ(klg::channelClose(c.ch), 0);
  const klg::Screen& sc = c.console.screen;
  EXPECT_EQ(klg::screenRowText(sc, 3), klgtest::row80("    AB"));
  EXPECT_EQ(klg::screenRowText(sc, 4), klgtest::row80("C"));
  EXPECT_EQ(klg::screenRowText(sc, 5), klgtest::row80(""));
  EXPECT_EQ(klg::screenRowText(sc, 6), klgtest::row80("D"));
  EXPECT_EQ(sc.row, 6);
  EXPECT_EQ(sc.col, 2);
  EXPECT_EQ(sc.beeps, 1);
  EXPECT_FALSE(klgtest::exists(dir.file("SCRN")));
}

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
