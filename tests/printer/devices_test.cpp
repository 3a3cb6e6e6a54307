// The output channel's devices: capture files, print commands and the
// screen device.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/errors.h"
#include "platform/screen/console.h"
#include "platform/screen/scripted.h"
#include "printer/devices.h"
#include "printer/print_command.h"
#include "support/e2e.h"

namespace {

using klgtest::readFile;
using klgtest::settingsIn;
using klgtest::TempDir;
using klgtest::writeFile;

struct Channel {
  klg::Console console;
  klg::OutputChannel ch;
};

// Bytes laid where a file's channel keeps them reach the file as they were
// changed there, those given back not at all; both they and plain writes
// reach it in pieces that end at whole multiples of 64 KiB, so that the disk
// never holds the file up to anywhere else before its end.
TEST(FileChannels, BytesReachTheFileInWholePiecesAsLaidInPlace) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  constexpr long kPiece = 64 * 1024;
  const std::string shape(365, '.');
  for (bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "laid in place" : "written");
    Channel c;
    ASSERT_EQ(klg::channelOpen(c.ch, s, c.console, "PRINTSPC.1", klg::FileWrite::Create), 0);
    std::string expected = "HEADING\r\n";
    ASSERT_EQ(klg::channelWrite(c.ch, expected), 0);
    long onDisk = 0;
    for (int i = 0; i < 1000; ++i) {
      std::string record = shape;
      record[1] = static_cast<char>('A' + i % 26);
      if (inPlace) {
        char* room = klg::channelRoom(c.ch, shape);
        ASSERT_NE(room, nullptr);
        room[1] = record[1];
        size_t used = i % 97 == 5 ? 0 : i % 89 == 3 ? 7 : shape.size();
        expected.append(room, used);
        ASSERT_EQ(klg::channelTake(c.ch, used), 0);
      } else {
        expected += record;
        ASSERT_EQ(klg::channelWrite(c.ch, record), 0);
      }
      struct stat st {};
      ASSERT_EQ(::fstat(c.ch.fd, &st), 0);
      ASSERT_EQ(st.st_size % kPiece, 0) << "after record " << i;
      onDisk = st.st_size;
    }
    EXPECT_GE(onDisk, 5 * kPiece);
    ASSERT_EQ(klg::channelClose(c.ch), 0);
    EXPECT_EQ(readFile(dir.file("PRINTSPC.1")), expected);
    std::filesystem::remove(dir.file("PRINTSPC.1"));
  }
  // A printer's bytes take their own way.
  Channel printer;
  ASSERT_EQ(klg::channelOpen(printer.ch, s, printer.console, "LPT1:", klg::FileWrite::Create), 0);
  EXPECT_EQ(klg::channelRoom(printer.ch, shape), nullptr);
  ASSERT_EQ(klg::channelClose(printer.ch), 0);
}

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

// A failed job of a capture file takes out only what this run wrote, and
// only while it is the end of the file: what another program appended
// after it stays, and so does the job then; a file the run did not make
// stays, emptied or not.
TEST(CaptureFiles, AFailedJobTakesOutOnlyItsOwnLastBytes) {
  struct Case {
    const char* name;
    bool oldFile;          // the file is there before the run
    bool earlierJob;       // a job of this run ended well before
    const char* between;   // done to the file by another program after the earlier job
    const char* after;     // appended by another program after the failed job's bytes
    const char* left;      // the file after the failed job; nullptr: removed
  } cases[] = {
      {"appended to an old file", true, false, nullptr, nullptr, "OLD\r\n"},
      {"another program appended after it", true, false, nullptr, "FOREIGN\r\n",
       "OLD\r\nJOB\r\nFOREIGN\r\n"},
      {"the run's first job made the file", false, false, nullptr, nullptr, nullptr},
      {"a later job of the run that made it", false, true, nullptr, nullptr, "FIRST\r\n"},
      {"emptied between the run's jobs", false, true, "empty", nullptr, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    klg::Settings s = settingsIn(dir);
    const std::string capture = dir.file("LPT1.PRN");
    if (k.oldFile) writeFile(capture, "OLD\r\n");
    Channel c;
    ASSERT_EQ(klg::channelOpen(c.ch, s, c.console, "LPT1:", klg::FileWrite::Create), 0);
    if (k.earlierJob) {
      ASSERT_EQ(klg::channelWrite(c.ch, "FIRST\r\n"), 0);
      ASSERT_EQ(klg::channelEndJob(c.ch), 0);
    }
    if (k.between != nullptr) writeFile(capture, "");
    ASSERT_EQ(klg::channelWrite(c.ch, "JOB\r\n"), 0);
    ASSERT_EQ(klg::channelFlush(c.ch), 0);
    if (k.after != nullptr) std::ofstream(capture, std::ios::app | std::ios::binary) << k.after;
    klg::channelDrop(c.ch);
    if (k.left == nullptr) {
      EXPECT_FALSE(klgtest::exists(capture));
    } else {
      ASSERT_TRUE(klgtest::exists(capture));
      EXPECT_EQ(readFile(capture), k.left);
    }
  }
}

// A run that waited for another run's job on the capture file writes into
// the file that is there when its turn comes: here the other job failed and
// took away the file it had made, so this one makes it again.
TEST(CaptureFiles, AJobThatWaitedWritesIntoTheFileThatIsThereWhenItsTurnComes) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  const std::string capture = dir.file("LPT1.PRN");
  int held[2];
  ASSERT_EQ(::pipe(held), 0);
  pid_t other = ::fork();
  if (other == 0) {
    ::alarm(5);
    Channel c;
    bool ok = klg::channelOpen(c.ch, s, c.console, "LPT1:", klg::FileWrite::Create) == 0 &&
              klg::channelWrite(c.ch, "OTHER\r\n") == 0 && klg::channelFlush(c.ch) == 0;
    [[maybe_unused]] ssize_t n = ::write(held[1], "x", 1);
    ::poll(nullptr, 0, 300);
    klg::channelDrop(c.ch);
    ::_exit(ok ? 0 : 1);
  }
  ASSERT_GT(other, 0);
  ::close(held[1]);
  char x;
  bool otherHolds = ::read(held[0], &x, 1) == 1;
  ::close(held[0]);
  // Each run in a process of its own under a deadline: a wait that never
  // ends fails in seconds.
  pid_t waiting = ::fork();
  if (waiting == 0) {
    ::alarm(5);
    Channel c;
    bool ok = klg::channelOpen(c.ch, s, c.console, "LPT1:", klg::FileWrite::Create) == 0;
    c.ch.console = nullptr;  // no keyboard to look at: the wait is for the other run alone
    ok = ok && klg::channelWrite(c.ch, "MINE\r\n") == 0 && klg::channelClose(c.ch) == 0;
    ::_exit(ok ? 0 : 1);
  }
  ASSERT_GT(waiting, 0);
  EXPECT_TRUE(otherHolds);
  for (pid_t run : {other, waiting}) {
    int status = 0;
    ::waitpid(run, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (run == other ? "other " : "waiting ") << status;
  }
  ASSERT_TRUE(klgtest::exists(capture));
  EXPECT_EQ(readFile(capture), "MINE\r\n");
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

// Only a regular file that may be run is a print program: a folder of its
// name is not, given by its path or found on PATH, where a program of the
// name further on is the one taken.
TEST(PrintCommands, AFolderIsNoPrintProgram) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("first/klg-test-lp"));
  std::filesystem::create_directories(dir.file("second"));
  writeFile(dir.file("second/klg-test-lp"), "#!/bin/sh\ncat >/dev/null\n");
  ::chmod(dir.file("second/klg-test-lp").c_str(), 0755);
  const char* path = std::getenv("PATH");
  const std::string savedPath = path != nullptr ? path : "";
  struct Case {
    const char* name;
    std::string command, path;
    int code;
    std::string reason;
  } cases[] = {
      {"by its path", dir.file("first/klg-test-lp") + " -d office", savedPath, klg::kErrFileNotFound,
       dir.file("first/klg-test-lp") + ": not found"},
      {"the only one on PATH", "klg-test-lp -d office", dir.file("first"), klg::kErrFileNotFound,
       "klg-test-lp: not found on PATH"},
      {"a program further on PATH", "klg-test-lp -d office", dir.file("first") + ":" + dir.file("second"), 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ::setenv("PATH", k.path.c_str(), 1);
    std::string reason;
    int code = klg::commandStartCode(k.command, &reason);
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(code, k.code);
    EXPECT_EQ(reason, k.reason);
  }
}

// A job that puts no character on paper and ejects no page is no job of a
// PDF printer: no file, no command started, nothing reported; a job that
// prints is one.
TEST(Printers, APdfJobThatPrintsNothingMakesNothingAndReportsNothing) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  Channel c;
  const std::string started = dir.file("started");
  struct Case {
    const char* name;
    std::string setting;
  } cases[] = {
      {"folder", "pdf:" + dir.file("pdf")},
      {"command", "pdf:|touch '" + started + "'; cat > '" + dir.file("job.pdf") + "'"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    s.lpt1 = k.setting;
    ASSERT_EQ(klg::channelOpen(c.ch, s, c.console, "LPT1:", klg::FileWrite::Create), 0);
    // Start and reset codes, line ends, a cancelled line: nothing printed.
    ASSERT_EQ(klg::channelWrite(c.ch, "\x1b@\x0f\x1b" "0\x1b" "CX\r\n\r\nGONE\x18\r\n"), 0);
    EXPECT_EQ(klg::channelEndJob(c.ch), 0);
    EXPECT_EQ(c.ch.failureText, "");
    EXPECT_FALSE(c.ch.jobOpen);
    EXPECT_FALSE(klgtest::exists(started));
    EXPECT_EQ(klgtest::snapshot(dir.file("pdf")).size(), k.setting == cases[0].setting ? 0u : 1u);
    // The next job prints: one file, or one command.
    ASSERT_EQ(klg::channelWrite(c.ch, "X\r\n"), 0);
    EXPECT_EQ(klg::channelClose(c.ch), 0);
  }
  EXPECT_TRUE(klgtest::exists(started));
  EXPECT_EQ(readFile(dir.file("job.pdf")).substr(0, 5), "%PDF-");
  EXPECT_EQ(klgtest::snapshot(dir.file("pdf")).size(), 1u);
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

}  // namespace

// A product written with no keyboard at hand (no console back end) still
// waits for a slow print command, looking at no keys meanwhile.
TEST(Printers, ASlowPrintCommandIsWaitedForWithoutAKeyboard) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  Channel c;
  ASSERT_EQ(c.console.backend, nullptr);
  s.lpt1 = "|sleep 0.2; cat > '" + dir.file("job.prn") + "'";
  ASSERT_EQ(klg::channelOpen(c.ch, s, c.console, "LPT1:", klg::FileWrite::Create), 0);
  ASSERT_EQ(klg::channelWrite(c.ch, "SLOW\r\n"), 0);
  EXPECT_EQ(klg::channelClose(c.ch), 0);
  EXPECT_EQ(readFile(dir.file("job.prn")).substr(0, 6), "SLOW\r\n");
}
