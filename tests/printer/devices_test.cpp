// The output channel's devices: capture files, print commands and the
// screen device.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/screen/console.h"
#include "platform/screen/scripted.h"
#include "printer/devices.h"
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
