// Printers that fail as a user meets them: the reason under "CHECK
// PRINTER", the job of a print command that cannot take it kept beside the
// numbered output files, a print command that hangs given up with Esc.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "output/output_support.h"

namespace {

using namespace outputtest;
using klgtest::TempDir;

const std::string kOneRecord = "3<Enter>" "11<Enter>1<Enter><Enter>";

// Each printer that cannot work says why under "CHECK PRINTER"; Enter asks
// again (and says why again), Esc gives the product up.
TEST(CheckPrinter, TheReasonUnderTheMessageEnterRetriesEscLeaves) {
  TempDir dir;
  klgtest::writeFile(dir.file("lp"), "#!/bin/sh\n");
  ::chmod(dir.file("lp").c_str(), 0644);
  // Permissions alone refuse root nothing: a read-only file system does.
  klgtest::SmallDisk readOnly(dir.file("ro"), "16k", true);
  const std::string longName = dir.file(std::string(90, 'n') + "/lpt1.prn");
  struct Case {
    const char* name;
    std::string setting;
    std::string reason;
  } cases[] = {
      {"program not on PATH", "|no-such-lp-command -d office -o raw",
       "no-such-lp-command: not found on PATH"},
      {"program not found", "|" + dir.file("missing-lp") + " -d office",
       dir.file("missing-lp") + ": not found"},
      {"program that may not be run", "|" + dir.file("lp") + " -d office",
       dir.file("lp") + ": Permission denied"},
      {"pdf command not on PATH", "pdf:|no-such-lp-command", "no-such-lp-command: not found on PATH"},
      {"capture file in a missing folder", dir.file("none/lpt1.prn"),
       dir.file("none/lpt1.prn") + ": No such file or directory"},
      {"capture file that is a folder", dir.path, dir.path + ": Is a directory"},
      {"capture file on a read-only disk", dir.file("ro/lpt1.prn"),
       dir.file("ro/lpt1.prn") + ": Read-only file system"},
      {"pdf folder in the way", "pdf:" + dir.file("lp") + "/pdf",
       dir.file("lp") + "/pdf: Not a directory"},
      // Cut to the 79 columns of the line.
      {"long name", longName, (longName + ": No such file or directory").substr(0, 79)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setting.find("/ro/") != std::string::npos && !readOnly.mounted) continue;
    Install inst;
    RunOptions options;
    options.lpt1 = c.setting;
    auto run = runModule(inst.dir.path, "3<Enter><Snap><Enter><Snap><Esc><Snap>", options);
    ASSERT_GE(run.frames.size(), 3u);
    for (int k = 0; k < 2; ++k) {
      const Frame& f = run.frames[static_cast<size_t>(k)];
      EXPECT_EQ(f.row_(f.row), row80("CHECK PRINTER. Press <Enter> _")) << k;
      EXPECT_EQ(f.row_(f.row + 1), row80(c.reason)) << k;
    }
    EXPECT_EQ(run.frames[1].beeps, run.frames[0].beeps + 1) << "asked again";
    EXPECT_TRUE(listingtest::frameHas(run.frames[2], "Special Features Module Main Menu:"));
  }
}

// The PDF printers draw with klgpdf beside the module: a module without it
// says so.
TEST(CheckPrinter, WithoutTheConverterItSaysWhere) {
  Install inst;
  TempDir bin, out;
  const std::string program = bin.file("klgspcft");
  std::filesystem::copy_file(KLG_MODULE_PROGRAM, program);
  std::vector<Frame> frames;
  klgtest::runProgram(inst.dir.path, "3<Enter><Snap><Esc><Snap>", &frames,
                      {{"KLG_LPT1", "pdf:" + out.file("pdf")}}, program);
  ASSERT_GE(frames.size(), 1u);
  EXPECT_EQ(frames[0].row_(frames[0].row), row80("CHECK PRINTER. Press <Enter> _"));
  EXPECT_EQ(frames[0].row_(frames[0].row + 1), row80("klgpdf: not found beside klgspcft"));
}

// A print command whose program went between the opening and the first
// byte cannot begin its job: a printer fault that says why.
TEST(CheckPrinter, AProgramGoneBeforeTheJobBeginsIsAPrinterFault) {
  Install inst;
  smallFormat(inst);
  const std::string lp = inst.file("lp");
  klgtest::writeFile(lp, "#!/bin/sh\ncat >/dev/null\n");
  ::chmod(lp.c_str(), 0755);
  RunOptions options;
  options.lpt1 = "|" + lp + " -d office";
  options.atWait = [&](const Frame& f) {
    if (listingtest::frameHas(f, "Press <Enter> to Begin")) ::unlink(lp.c_str());
  };
  auto run = runModule(inst.dir.path, kOneRecord + "<Snap><Enter><Snap>", options);
  ASSERT_GE(run.frames.size(), 2u);
  const Frame& f = run.frames[0];
  EXPECT_EQ(f.row_(f.row).substr(0, 42), "ALIGN AND TURN ON PRINTER. Press <Enter> _");
  EXPECT_EQ(f.row_(f.row + 1), row80(lp + ": not found"));
  EXPECT_TRUE(listingtest::frameHas(run.frames[1], "Special Features Module Main Menu:"));
}

// The files a failed job was kept in: "LPT1-20261222-HHMMSS.EXT" in the folder.
std::vector<std::string> keptFiles(const std::string& folder, const std::string& ext) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    bool stem = name.rfind("LPT1-20261222-", 0) == 0 && name.size() == 20 + ext.size() &&
                name.find_first_not_of("0123456789", 14) == 20;
    if (stem && name.substr(20) == ext) out.push_back(name);
  }
  return out;
}

// A print command that cannot take the job: the stream is kept, with the
// bytes the command was given, and its name is shown after the reason
// line: the command's own last error line, or, when it said nothing, how it
// ended. A command that takes it keeps nothing.
TEST(KeptJobs, AStreamACommandCouldNotTakeIsKeptAndNamedAfterTheReason) {
  TempDir bin;
  const std::string lp = bin.file("lp");
  klgtest::writeFile(lp, "#!/bin/sh\nhead -c 5 >/dev/null\nkill -9 $$\n");
  ::chmod(lp.c_str(), 0755);
  struct Case {
    const char* name;
    std::string command;
    std::string reason;
  } cases[] = {
      {"false", "|false", "false: exit status 1"},
      {"says why, then exits non-zero", "|cat >/dev/null; echo 'lp: The printer or class does not exist.' >&2; exit 1",
       "lp: The printer or class does not exist."},
      {"the last of three error lines",
       "|cat >/dev/null; echo 'lp: first' >&2; echo 'lp: second' >&2; echo 'lp: third' >&2; exit 1",
       "lp: third"},
      {"a line of several commands", "|head -c 10 >/dev/null; exit 2", "print command: exit status 2"},
      {"killed by a signal", "|" + lp + " -d office", lp + ": killed by signal 9"},
      {"ends well without reading", "|true", "ended before reading its job"},
      {"ends well having read part", "|head -c 10 >/dev/null", "ended before reading its job"},
  };
  const std::string job = smallListing({{1, "Frederick"}}) + kReset;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install inst;
    smallFormat(inst);
    RunOptions options;
    options.lpt1 = c.command;
    auto run = runModule(inst.dir.path, kOneRecord + "<Snap><Enter><Snap>", options);
    ASSERT_GE(run.frames.size(), 2u);
    std::vector<std::string> kept = keptFiles(inst.dir.path, ".prn");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(inst.file(kept[0])), job);
    const Frame& f = run.frames[0];
    EXPECT_EQ(f.row_(f.row).substr(0, 42), "ALIGN AND TURN ON PRINTER. Press <Enter> _");
    EXPECT_EQ(f.row_(f.row + 1), row80(c.reason));
    EXPECT_EQ(f.row_(f.row + 2), row80("Kept as " + kept[0]));
    EXPECT_TRUE(listingtest::frameHas(run.frames[1], "Special Features Module Main Menu:"));
  }
  Install inst;
  smallFormat(inst);
  RunOptions options;
  options.lpt1 = "|cat >/dev/null";
  runModule(inst.dir.path, kOneRecord + "<Esc><Esc>", options);
  EXPECT_EQ(keptFiles(inst.dir.path, ".prn"), std::vector<std::string>{});
}

// A command that ends while the module still has pages for it, the pipe to
// it full, is a printer fault at once, not a wait; what it was given is kept.
TEST(KeptJobs, ACommandThatEndsBeforeABigJobIsReadIsAFaultAtOnce) {
  Install inst(300);
  TempDir bin;
  // The module under a deadline: a hang fails the test in seconds.
  klgtest::writeFile(bin.file("module"), "#!/bin/sh\nexec timeout -s KILL 10 '" +
                                             std::string(KLG_MODULE_PROGRAM) + "' \"$@\"\n");
  ::chmod(bin.file("module").c_str(), 0755);
  const std::string keys = "3<Enter>2<Enter><Enter><Enter><Enter>";
  std::vector<Frame> frames;
  klgtest::runProgram(inst.dir.path, keys + "<Snap><Enter><Snap>", &frames,
                      {{"KLG_LPT1", "|head -c 100 >/dev/null"}}, bin.file("module"));
  ASSERT_GE(frames.size(), 2u);
  const Frame& f = frames[0];
  EXPECT_EQ(f.row_(f.row).substr(0, 42), "ALIGN AND TURN ON PRINTER. Press <Enter> _");
  EXPECT_EQ(f.row_(f.row + 1), row80("ended before reading its job"));
  EXPECT_EQ(f.row_(f.row + 2).substr(0, 22), "Kept as LPT1-20261222-");
  std::vector<std::string> kept = keptFiles(inst.dir.path, ".prn");
  ASSERT_EQ(kept.size(), 1u);
  // What it was given up to then: the pages handed over before its end was seen.
  EXPECT_GT(readFile(inst.file(kept[0])).size(), 16384u);
}

// A job that cannot be kept either says why, with the system's words, and
// where: the folder of the numbered output files, here the database's own
// folder on a disk that is full or mounted read-only.
TEST(KeptJobs, AJobThatCannotBeKeptSaysWhy) {
  struct Case {
    const char* name;
    bool readOnly;
    std::string why;
    std::string folder = "db";
  } cases[] = {{"full disk", false, "No space left on device"},
               {"read-only disk", true, "Read-only file system"},
               // Shortened from its left, so that the reason stays on the line.
               {"a long folder name", false, "No space left on device", std::string(60, 'd')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install inst;
    smallFormat(inst);
    klgtest::SmallDisk disk(inst.file(c.folder), "256k");
    if (!disk.mounted) GTEST_SKIP() << "a tmpfs cannot be mounted here (the test needs root)";
    for (const char* ext : {".PED", ".GRP", ".ADR", ".DBI"})
      std::filesystem::copy_file(inst.file(std::string("SAMPLE") + ext), disk.path + "/SAMPLE" + ext);
    inst.setLine("PROGINFO.KLG", 82, c.folder + "\\");
    if (c.readOnly) {
      ASSERT_EQ(::mount("tmpfs", disk.path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    } else {
      std::ofstream filler(disk.path + "/filler", std::ios::binary);
      const std::string block(4096, 'f');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
      }
    }
    RunOptions options;
    options.lpt1 = "|false";
    auto run = runModule(inst.dir.path, kOneRecord + "<Snap><Enter><Snap>", options);
    ASSERT_GE(run.frames.size(), 2u);
    const Frame& f = run.frames[0];
    EXPECT_EQ(f.row_(f.row).substr(0, 42), "ALIGN AND TURN ON PRINTER. Press <Enter> _");
    EXPECT_EQ(f.row_(f.row + 1), row80("false: exit status 1"));
    std::string notKept = "Not kept: " + disk.path + ": " + c.why;
    if (notKept.size() > 79) notKept = "Not kept: ..." + notKept.substr(notKept.size() - 66);
    EXPECT_EQ(f.row_(f.row + 2), row80(notKept));
    EXPECT_TRUE(listingtest::frameHas(run.frames[1], "Special Features Module Main Menu:"));
    EXPECT_EQ(keptFiles(disk.path, ".prn"), std::vector<std::string>{});
  }
}

// A print command that hangs: Esc gives it up as a printer fault within a
// second, saying why, ends all of its processes, and the module goes on as
// after any printer fault.
TEST(HangingCommand, EscGivesItUpAsAPrinterFaultAndEndsItsProcesses) {
  struct Case {
    const char* name;
    std::string command;  // after "echo $$ > FILE;"
    std::string keys;
    bool small = true;    // format 8; else the default format
  } cases[] = {
      // It never ends: the wait at the end of the run.
      {"never ends", "exec sleep 1000", kOneRecord + "<Poll:x><Poll:Esc>"},
      // A child of the shell, which waits for it.
      {"its child never ends", "sleep 1000; true", kOneRecord + "<Poll:x><Poll:Esc>"},
      // It never reads: the writes block once the pipe is full; the listing
      // looks once a record, the give-up looks take the rest.
      {"never reads", "sleep 1000", "3<Enter>2<Enter><Enter><Enter><Enter>" +
                                         [] {
                                           std::string polls;
                                           for (int i = 0; i < 300; ++i) polls += "<Poll:x>";
                                           return polls;
                                         }() + "<Poll:Esc>",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install inst(300);
    if (c.small) smallFormat(inst);
    TempDir bin;
    // The module under a deadline: a hang fails the test in seconds.
    klgtest::writeFile(bin.file("module"), "#!/bin/sh\nexec timeout -s KILL 10 '" +
                                               std::string(KLG_MODULE_PROGRAM) + "' \"$@\"\n");
    ::chmod(bin.file("module").c_str(), 0755);
    const std::string pidFile = inst.file("command.pid");
    std::vector<Frame> frames;
    auto started = std::chrono::steady_clock::now();
    klgtest::runProgram(inst.dir.path, c.keys + "<Snap><Enter><Snap>", &frames,
                        {{"KLG_LPT1", "|echo $$ > " + pidFile + "; " + c.command}}, bin.file("module"));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 1.0);
    ASSERT_GE(frames.size(), 2u);
    const Frame& f = frames[0];
    EXPECT_EQ(f.row_(f.row).substr(0, 42), "ALIGN AND TURN ON PRINTER. Press <Enter> _");
    EXPECT_EQ(f.row_(f.row + 1), row80("print command not responding"));
    EXPECT_EQ(f.row_(f.row + 2).substr(0, 22), "Kept as LPT1-20261222-");
    EXPECT_TRUE(listingtest::frameHas(frames[1], "Special Features Module Main Menu:"));
    pid_t group = static_cast<pid_t>(std::stol(readFile(pidFile)));
    EXPECT_EQ(klgtest::livingInGroup(group), 0);
    if (std::string(c.name) == "never reads") {
      // Given up in the middle: what it was given, the start of the listing.
      std::vector<std::string> kept = keptFiles(inst.dir.path, ".prn");
      ASSERT_EQ(kept.size(), 1u);
      std::string stream = readFile(inst.file(kept[0]));
      Install same(300);
      RunOptions capture;
      capture.lpt1 = same.file("capture.prn");
      runModule(same.dir.path, "3<Enter>2<Enter><Enter><Enter><Enter><Esc><Esc>", capture);
      std::string whole = readFile(capture.lpt1);
      EXPECT_GT(stream.size(), 16384u) << "pages were handed over before it blocked";
      EXPECT_LT(stream.size() + kReset.size(), whole.size());
      EXPECT_EQ(whole.substr(0, stream.size()), stream);
    }
  }
}

}  // namespace
