// Where a listing goes: a new numbered file, the screen, a printer capture
// file, a print command; the printer that cannot be opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "output/output_support.h"

namespace {

using namespace outputtest;
using klgtest::Install;
using klgtest::readFile;
using klgtest::row80;
using klgtest::runModule;

TEST(NumberedFiles, TheFirstFreeNumberEarlierFilesUntouched) {
  Install inst;
  smallFormat(inst);
  klgtest::writeFile(inst.file("PRINTSPC.1"), "first");
  klgtest::writeFile(inst.file("PRINTSPC.2"), "second");
  std::filesystem::create_directory(inst.file("PRINTSPC.3"));  // a folder is taken too
  runModule(inst.dir.path, "3" "5<Enter>" "11<Enter>1<Enter>" "11<Enter>2<Enter>" "<Esc>"
                           "3<Enter>" "12<Enter>2<Enter>");  // the switches stay as they were
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), "first");
  EXPECT_EQ(readFile(inst.file("PRINTSPC.2")), "second");
  // Both runs of the first visit went into number 4, the second visit into 5.
  EXPECT_EQ(readFile(inst.file("PRINTSPC.4")),
            smallListing({{1, "Frederick"}}) + smallListing({{1, "Frederick"}, {2, "Martha"}}));
  EXPECT_EQ(readFile(inst.file("PRINTSPC.5")), smallListing({{2, "Martha"}}));
}

TEST(NumberedFiles, AllNineHundredNinetyNineTakenRefusesAndOverwritesNothing) {
  Install inst;
  smallFormat(inst);
  for (int n = 1; n <= 999; ++n)
    klgtest::writeFile(inst.file("PRINTSPC." + std::to_string(n)), std::to_string(n));
  auto run = runModule(inst.dir.path, "3" "5<Enter><Snap><Enter><Snap>" "8<Enter>" "11<Enter>1<Enter><Snap>");
  EXPECT_EQ(run.frames[0].row_(22),
            row80("PRINTSPC.1 to PRINTSPC.999 all exist, none is overwritten. Press <Enter>_"));
  // The menu follows below; the user picks another destination.
  EXPECT_EQ(run.frames[1].row_(22), row80("    Enter...Return"));
  for (int n = 1; n <= 999; ++n)
    ASSERT_EQ(readFile(inst.file("PRINTSPC." + std::to_string(n))), std::to_string(n));
  EXPECT_FALSE(klgtest::exists(inst.file("PRINTSPC.1000")));
  EXPECT_TRUE(anyFrameHas(run, "Information from SAMPLE Database")) << "listed on the screen";
}

TEST(Screen, AListingToTheScreenEndsWithAPromptAndNoProgress) {
  Install inst;
  smallFormat(inst);
  auto run = runModule(inst.dir.path, "3" "8<Enter>" "13<Enter>3<Enter><Snap><Enter><Snap>");
  const auto& f = run.frames[0];
  // The codes go to the screen like any text (CP437 15, 27 as glyphs).
  EXPECT_EQ(f.row_(1), row80("Press the <Esc> key to abort . . ."));
  const std::string codes = "\u263c\u2190H\u2190F\u21900\u2190CX ";
  EXPECT_EQ(f.row_(3).substr(0, codes.size()), codes);
  EXPECT_EQ(f.row_(5), row80("Information from SAMPLE Database, as of 12-22-2026, Page: 1  "));
  EXPECT_EQ(f.row_(7), row80("Ped#  First-Name   "));
  EXPECT_EQ(f.row_(8), row80("----------"));
  EXPECT_EQ(f.row_(9), row80("    3 Edward       "));
  EXPECT_EQ(f.row_(10), row80("----------"));
  EXPECT_EQ(f.row_(11), row80(""));
  EXPECT_EQ(f.row_(12), row80("Press <Enter> _"));
  EXPECT_FALSE(frameHas(f, "\u2640")) << "the page-eject code comes after the prompt";
  // Enter: the page-eject code, then the routine's menu again.
  EXPECT_EQ(run.frames[1].row_(9), row80("    SAMPLE.PED RECORD LISTING ROUTINE:"));
  EXPECT_FALSE(klgtest::exists(inst.file("PRINTSPC.1")));
}

TEST(Printer, ACaptureFileGetsTheListingAndTheResetOnTheWayOut) {
  Install inst;
  smallFormat(inst);
  klgtest::RunOptions options;
  options.lpt1 = inst.file("capture.prn");
  runModule(inst.dir.path, "3<Enter>" "11<Enter>2<Enter><Enter>" "<Esc><Esc>", options);
  EXPECT_EQ(readFile(options.lpt1), smallListing({{1, "Frederick"}, {2, "Martha"}}) + kReset);
}

TEST(Printer, TheSecondPrinter) {
  Install inst;
  smallFormat(inst);
  klgtest::RunOptions options;
  options.lpt2 = inst.file("second.prn");
  runModule(inst.dir.path, "36<Enter>" "11<Enter>1<Enter><Enter>", options);
  // PTRCODE2.KLG: compressed on is ESC SI, mode 2 off ESC 5, mode 3 off ESC H.
  std::string start = "\x1b\x0f" "\x1b" "5" "\x1b" "H" "\x1b" "0\x1b" "CX";
  std::string expected = start + pageHeading(1, " ") + line({"Ped#  ", "First-Name   "}) + kDash +
                         line({num(1), cell("Frederick", 13)}) + kDash + kEject;
  EXPECT_EQ(readFile(options.lpt2), expected);
  EXPECT_EQ(readFile(inst.file("LPT1.PRN")), "");
}

TEST(Printer, APrintCommandGetsTheBytesOnItsInput) {
  Install inst;
  smallFormat(inst);
  klgtest::RunOptions options;
  // The job ends with the reset codes after its last page eject; the reset
  // on the way out is no job of its own.
  options.lpt1 = "|cat >> '" + inst.file("out.prn") + "'";
  runModule(inst.dir.path, "3<Enter>" "13<Enter>3<Enter><Enter>" "<Esc><Esc>", options);
  EXPECT_EQ(readFile(inst.file("out.prn")), smallListing({{3, "Edward"}}) + kReset);
}

TEST(Printer, APrinterThatCannotBeOpenedIsAskedForAgain) {
  Install inst;
  smallFormat(inst);
  klgtest::RunOptions options;
  options.lpt1 = inst.file("no-such-folder/lpt1.prn");
  auto run = runModule(inst.dir.path, "3<Enter><Snap>x<Snap>", options);
  const auto& f = run.frames[0];
  EXPECT_EQ(f.row_(21), row80("CHECK PRINTER. Press <Enter> _"));
  EXPECT_EQ(f.row_(22), row80(options.lpt1 + ": No such file or directory"));
  EXPECT_EQ(run.frames[1].row_(22), row80(options.lpt1 + ": No such file or directory"));
  EXPECT_EQ(run.frames[1].row_(23), row80("CHECK PRINTER. Press <Enter> _"));
  EXPECT_EQ(run.frames[1].beeps, f.beeps + 1);
}

// Each run of a product is one job of the print command, handed over when
// the run is done; the reset on the way out is no job.
TEST(Printer, EachProductIsOneJobQueuedWhenTheProductIsDone) {
  Install inst;
  smallFormat(inst);
  klgtest::RunOptions options;
  const std::string out = inst.file("jobs.prn");
  options.lpt1 = "|cat >> '" + out + "'; echo '<end of job>' >> '" + out + "'";
  std::vector<std::string> before;  // the printer's bytes before each key
  options.beforeKey = [&](int) { before.push_back(readFile(out)); };
  const std::string jobEnd = "<end of job>\n";
  auto run = runModule(inst.dir.path, "3<Enter>" "11<Enter>1<Enter><Enter>"
                                      "11<Enter>2<Enter><Enter>" "<Esc>"
                                      "3<Enter>" "13<Enter>3<Enter><Enter>" "<Esc>" "<Esc>",
                       options);
  const std::string first = smallListing({{1, "Frederick"}}) + kReset + jobEnd +
                            smallListing({{1, "Frederick"}, {2, "Martha"}}) + kReset + jobEnd;
  const std::string second = smallListing({{3, "Edward"}}) + kReset;
  // Pages reach the command while its product runs, so the printer's bytes
  // grow within a job too; but each job has ended (the command got its end
  // of input and finished) before the module waits again.
  const std::string all = first + second + jobEnd;
  for (const std::string& b : before) EXPECT_EQ(all.substr(0, b.size()), b);
  EXPECT_NE(std::find(before.begin(), before.end(), smallListing({{1, "Frederick"}}) + kReset + jobEnd),
            before.end());
  EXPECT_NE(std::find(before.begin(), before.end(), first), before.end());
  EXPECT_NE(std::find(before.begin(), before.end(), all), before.end());
  EXPECT_EQ(readFile(out), all);
  EXPECT_EQ(run.last().row_(25).substr(0, 58), "    Press <Enter> to Exit or <Esc> to Return to SF Module ");
}

// The printout of the formats is handed over when it is done, while the
// field-driver menu it was started from still waits.
TEST(Printer, TheFormatPrintoutIsAJobOfItsOwn) {
  Install inst;
  klgtest::RunOptions options;
  const std::string out = inst.file("jobs.prn");
  options.lpt1 = "|cat >> '" + out + "'; echo '<end of job>' >> '" + out + "'";
  std::vector<std::string> before;
  options.beforeKey = [&](int) { before.push_back(readFile(out)); };
  runModule(inst.dir.path, "7P<Enter><Enter>" "<Esc>" "<Esc>", options);
  ASSERT_GE(before.size(), 2u);
  const std::string printout = before[before.size() - 2];  // at the field-driver menu
  EXPECT_NE(printout.find("Listing of Kinship Ledger FDRIVERS.KLG file"), std::string::npos);
  EXPECT_EQ(printout.substr(printout.size() - 13), "<end of job>\n");
  // Nothing more reaches the printer: no empty job on the way out.
  EXPECT_EQ(readFile(out), printout);
}

// A printer that fails is reported once, when it fails or when its product
// ends; the way out of the module then says nothing more about it.
TEST(Printer, AFailedPrinterIsReportedOnceAndSaysWhy) {
  const std::string why = "lp: printer office is not ready, " + std::string(60, 'x');
  struct Case {
    const char* name;
    std::string target;
    std::string keys;        // up to the report
    std::string shownUnder;  // the line under the message
  } cases[] = {
      // The device fails at the listing's page eject, the command at the
      // end of the listing's run.
      {"device", "/dev/full", "3<Enter>" "11<Enter>1<Enter><Enter><Snap>", ""},
      {"command", "|cat >/dev/null; echo 'lp: warming up' >&2; echo '" + why + "' >&2; exit 1",
       "3<Enter>" "11<Enter>1<Enter><Enter><Snap>", why.substr(0, 79)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install inst;
    smallFormat(inst);
    klgtest::RunOptions options;
    options.lpt1 = c.target;
    auto run = runModule(inst.dir.path, c.keys + "<Enter><Snap>" "<Esc><Snap>", options);
    ASSERT_GE(run.frames.size(), 3u);
    const auto& fault = run.frames[0];
    EXPECT_EQ(fault.row_(fault.row).substr(0, 42), "ALIGN AND TURN ON PRINTER. Press <Enter> _");
    EXPECT_EQ(fault.row_(fault.row + 1), row80(c.shownUnder));
    EXPECT_TRUE(frameHas(run.frames[1], "Special Features Module Main Menu:"));
    const auto& out = run.frames[2];
    EXPECT_EQ(out.row_(25), row80("    Press <Enter> to Exit or <Esc> to Return to SF Module _"));
    EXPECT_FALSE(frameHas(out, "PRINTER")) << "reported twice";
    EXPECT_EQ(out.beeps, run.frames[1].beeps) << "no second report";
  }
}

TEST(Printer, ACommandThatCannotStartIsRefusedAtTheOpeningAndEscGivesUp) {
  Install inst;
  smallFormat(inst);
  klgtest::RunOptions options;
  options.lpt1 = "|no-such-lp-command -d office -o raw";
  // Any other key asks again; Esc leaves the product unstarted.
  auto run = runModule(inst.dir.path, "3<Enter><Snap>x<Snap><Esc><Snap>", options);
  ASSERT_GE(run.frames.size(), 3u);
  EXPECT_EQ(run.frames[0].row_(21), row80("CHECK PRINTER. Press <Enter> _"));
  EXPECT_EQ(run.frames[1].row_(23), row80("CHECK PRINTER. Press <Enter> _"));
  EXPECT_TRUE(frameHas(run.frames[2], "Special Features Module Main Menu:"));
  EXPECT_FALSE(frameHas(run.frames[2], "RECORD LISTING ROUTINE"));
}

// What a print command writes to its error output never reaches the
// module's own, where the terminal is.
TEST(Printer, ACommandsErrorOutputNeverReachesTheTerminal) {
  Install inst;
  smallFormat(inst);
  klgtest::RunOptions options;
  options.lpt1 = "|cat >/dev/null; echo 'lp: noise on the screen' >&2";
  const std::string captured = inst.file("stderr.txt");
  fflush(stderr);
  int saved = ::dup(2);
  int fd = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(fd, 2);
  ::close(fd);
  auto run = runModule(inst.dir.path, "3<Enter>" "11<Enter>1<Enter><Enter>" "<Esc><Snap>", options);
  fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_EQ(readFile(captured), "");
  ASSERT_GE(run.frames.size(), 1u);
  EXPECT_TRUE(frameHas(run.frames[0], "Special Features Module Main Menu:"));
}

}  // namespace
