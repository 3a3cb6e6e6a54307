// The output settings screen: its state lines and menu, the two conflicts
// refused on Enter, Esc refused, item 9 and the drive redirection of the
// surname index, and the start-of-output codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/config.h"
#include "app/failure.h"
#include "listing/listing_support.h"
#include "output/output.h"

namespace {

using namespace listingtest;
using klg::OutputPurpose;
using klgtest::Install;
using klgtest::readFile;
using klgtest::row80;
using klgtest::runModule;

// Builds nine rows: a blank one, then items 1 to 8, so item n stands n rows below the row the list
// is compared from. With the list at row 9, item 5 is on row 14. The arguments are the parts that
// vary with the printer and the output file.
std::vector<std::string> menuRows(const std::string& mode2, const std::string& mode3,
                                  const std::string& file) {
  return {"",
          "    1.......Compressed on/off switch",
          "    2......." + mode2 + " on/off switch",
          "    3......." + mode3 + " on/off switch",
          "    4.......On/off switch to change lines per page (66/88)",
          "    5.......On/off switch to print to " + file,
          "    6.......On/off switch to print to an alternate printer (LPT1:/LPT2:)",
          "    7.......On/off switch to change page eject line (63/85)",
          "    8.......On/off switch to print to the display screen (SCRN:)"};
}

// Compares consecutive screen rows, counted from 1, starting at the given row. An empty string in
// the list demands a blank row and does not skip one. EXPECT is used so that one wrong row still
// lets the rest be reported.
void expectRows(const klgtest::Frame& f, int from, const std::vector<std::string>& rows) {
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(f.row_(from + static_cast<int>(i)), row80(rows[i])) << "row " << from + i;
}

// The switches add up over the script: frame 0 is the untouched screen, frame 1 has item 5 on, and
// frame 2 has items 5 and 8 on together, which is what lets the last check show which destination
// wins.
TEST(SettingsScreen, StateLinesAndMenuForAListing) {
  Install inst;
  auto run = runModule(inst.dir.path, "3<Snap>5<Snap>8<Snap>");
  expectRows(run.frames[0], 1,
             {"Select the printer codes to apply, if other than as shown below:", "",
              "    Compressed Mode          ON", "    Double-Strike Mode       OFF",
              "    Emphasized Mode          OFF", "    Lines per page           88 ON",
              "    Printing to              PRINTER LPT1:", "    Page eject after         85 lines"});
  expectRows(run.frames[0], 9, menuRows("Double-Strike", "Emphasized", "PRINTSPC.n"));
  expectRows(run.frames[0], 18, {"    Enter...Return", ""});
  // The prompt is compared up to its 33rd character. Four blanks come before the underscore, so
  // the cursor belongs in column 5.
  EXPECT_EQ(run.frames[0].row_(20).substr(0, 33), "    _ <-----Enter Your Selection ");
  EXPECT_EQ(run.frames[0].row, 20);
  EXPECT_EQ(run.frames[0].col, 5);
  // To a file: the numbered file's display name.
  EXPECT_EQ(run.frames[1].row_(7), row80("    Printing to              PRINTSPC.n"));
  // To the screen as well: the screen wins, below the page-eject line.
  EXPECT_EQ(run.frames[2].row_(7), row80("    Page eject after         85 lines"));
  // The destination normally has row 7 and the page eject row 8; with the screen on, the two
  // change places.
  EXPECT_EQ(run.frames[2].row_(8), row80("    Printing to              Display Screen (SCRN:)"));
}

// Values start in column 30. Four blanks, 19 characters and " Mode" make 28, which leaves a blank
// before the value; 21 characters make 30 and cover the column, so OFF moves down a row, still in
// column 30, and pushes the lines-per-page state from row 6 to row 7.
TEST(SettingsScreen, ALabelReachingColumn30PutsItsValueOnTheNextLine) {
  Install inst;
  inst.setLine("PROGINFO.KLG", 73, "Twenty-Char-Mode-Nm");   // label of 28 characters
  inst.setLine("PROGINFO.KLG", 74, "Twenty-One-Char-Names");  // label of 30 characters
  auto run = runModule(inst.dir.path, "3<Snap>");
  expectRows(run.last(), 3,
             {"    Compressed Mode          ON", "    Twenty-Char-Mode-Nm Mode OFF",
              "    Twenty-One-Char-Names Mode", std::string(29, ' ') + "OFF",
              "    Lines per page           88 ON"});
}

TEST(SettingsScreen, EscAndKeysOutsideOneToEightBeepOnTheSameLine) {
  Install inst;
  auto run = runModule(inst.dir.path, "3<Snap><Esc><Snap>9<Snap>0<Snap>x<Snap>");
  long beeps = run.frames[0].beeps;
  // Frame i follows the i-th wrong key, so its count must be exactly i above the start: one beep
  // for each key. The unchanged prompt row and heading show that the screen was neither left nor
  // printed again further down.
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(run.frames[static_cast<size_t>(i)].beeps, beeps + i) << i;
    EXPECT_EQ(run.frames[static_cast<size_t>(i)].row, 20) << i;
    EXPECT_EQ(run.frames[static_cast<size_t>(i)].row_(1),
              row80("Select the printer codes to apply, if other than as shown below:"));
  }
}

TEST(SettingsScreen, CompressedWithThirdModeRefusedOnThisPrinterOnly) {
  Install inst;  // line 18 "N": printer 1 cannot mix them; line 19 "Y"
  // Frames in order: defaults, third mode on with the warning, Enter refused, the refusal
  // acknowledged, printer 2 chosen, Enter accepted. The modes are not touched after the first 3,
  // so the change of printer alone lifts the conflict.
  auto run = runModule(inst.dir.path, "3<Snap>3<Snap><Enter><Snap><Enter><Snap>6<Snap><Enter><Snap>");
  const auto& warned = run.frames[1];
  EXPECT_EQ(warned.beeps, run.frames[0].beeps + 2);
  // The warning and its blank row are put in front of the states, which moves Compressed from row
  // 3 to row 5.
  expectRows(warned, 3,
             {" * * * Compressed cannot mix with Emphasized  * * * ", "",
              "    Compressed Mode          ON", "    Double-Strike Mode       OFF",
              "    Emphasized Mode          ON"});
  const auto& refused = run.frames[2];
  EXPECT_EQ(refused.beeps, warned.beeps + 1);
  EXPECT_EQ(refused.row_(23), row80(""));
  EXPECT_EQ(refused.row_(24), row80("1 and 3 cannot both be selected. Press <Enter>_"));
  // After Enter the menu follows below the text, without clearing.
  const auto& again = run.frames[3];
  // The nine menu rows, the Enter row, a blank and the prompt need twelve rows below the text, so
  // the message moves from row 24 up to row 12 and the prompt lands on row 24.
  EXPECT_EQ(again.row_(12), row80("1 and 3 cannot both be selected. Press <Enter>"));
  expectRows(again, 13, menuRows("Double-Strike", "Emphasized", "PRINTSPC.n"));
  EXPECT_EQ(again.row_(22), row80("    Enter...Return"));
  EXPECT_EQ(again.row, 24);
  // Printer 2 may mix them; its mode names come from lines 75 and 76.
  const auto& second = run.frames[4];
  // Without a warning the states start at row 3 again. The switch stays with the position, not the
  // name: the third mode was turned on as Emphasized and is now shown as Double-Strike, still ON.
  expectRows(second, 3,
             {"    Compressed Mode          ON", "    Italic Mode              OFF",
              "    Double-Strike Mode       ON", "    Lines per page           88 ON",
              "    Printing to              PRINTER LPT2:"});
  expectRows(second, 9, menuRows("Italic", "Double-Strike", "PRINTSPC.n"));
  // Enter now opens LPT2: and the listing routine follows.
  EXPECT_EQ(run.frames[5].row_(9), row80("    SAMPLE.PED RECORD LISTING ROUTINE:"));
}

TEST(SettingsScreen, SixtySixLinesWithEjectAfter85Refused) {
  Install inst;
  // The eject line starts at 85, so item 4 alone creates the conflict and item 7 alone ends it.
  // The second Enter acknowledges the refusal and the last one leaves the screen.
  auto run = runModule(inst.dir.path, "3" "4<Snap><Enter><Snap><Enter>" "7<Snap><Enter><Snap>");
  const auto& warned = run.frames[0];
  expectRows(warned, 3,
             {" * * * 66 lines cannot mix with page-eject after 85 * * * ", "",
              "    Compressed Mode          ON"});
  // Row 6 without a warning; the two warning rows move it to row 8.
  EXPECT_EQ(warned.row_(8), row80("    Lines per page           66 ON"));
  EXPECT_EQ(run.frames[1].row_(24),
            row80("66 lines cannot mix with page-eject after 85. Press <Enter>_"));
  // 66 lines with the eject after 63 lines is accepted.
  EXPECT_EQ(run.frames[2].row_(8), row80("    Page eject after         63 lines"));
  EXPECT_EQ(run.frames[3].row_(9), row80("    SAMPLE.PED RECORD LISTING ROUTINE:"));
}

TEST(SettingsScreen, NoItemNineForAListing) {
  Install inst;
  // Item 5 is turned on first because printing to the file is the state in which the surname index
  // does offer item 9. The 9 must therefore be refused because of the purpose, with one beep.
  auto run = runModule(inst.dir.path, "35<Snap>9<Snap>");
  EXPECT_EQ(run.frames[0].row_(18), row80("    Enter...Return"));
  EXPECT_EQ(run.frames[1].beeps, run.frames[0].beeps + 1);
}

// 24 characters long, so the drive that follows it starts in column 25.
const std::string kDriveLine = "Output file drive ID is ";

TEST(SettingsScreen, ItemNineRedirectsTheSurnameIndexAndBack) {
  Install inst;
  klgtest::TempDir driveB;
  klgtest::writeFile(inst.file("SAMPLE.SUR"), "old\r\n");
  // One script feeds three calls of the settings screen, and each call goes on where the one
  // before stopped reading. The first call takes all eleven snaps numbered below; a key added or
  // removed there shifts every later frame and call.
  std::string keys =
      "<Snap>5<Snap>8<Snap>8" "9<Snap><Enter><Snap>G<Snap>X<Snap>B<Snap><Enter><Snap>"
      "<Enter><Snap>x<Snap><Enter>"  // first call: to B:, a new file
      "9<Snap><Enter>A"              // second call: back, appending
      "9C<Enter><Enter><Enter>";     // third call: C: is the database's own drive
  Bench b(inst, keys);
  // Drives are indexed from A as 0, so B is 1. Its own folder keeps files written to B: apart from
  // those of the installation.
  b.pf.settings.drives['B' - 'A'] = driveB.path;
  auto& m = b.mod();
  auto& cfg = m.cfg;
  m.out.sw.compressed = false;
  // This and the next switch go off together: 66 lines with the eject after 85 would be refused on
  // Enter.
  m.out.sw.lines88 = false;
  m.out.sw.eject85 = false;
  klg::outputSettingsScreen(m, OutputPurpose::SurnameIndex);
  auto f = b.frames();
  // The checks below index up to frame 10, so a shorter list has to stop the test here.
  ASSERT_EQ(f.size(), 11u);
  EXPECT_EQ(f[0].row_(18), row80("    Enter...Return"));
  EXPECT_EQ(f[1].row_(7), row80("    Printing to              C:SAMPLE.SUR"));
  EXPECT_EQ(f[1].row_(14), row80("    5.......On/off switch to print to C:SAMPLE.SUR"));
  // Item 9 takes row 18 once the file is chosen and moves the Enter row down to 19. Frames 0 and
  // 2, without the item, have the Enter row on 18.
  EXPECT_EQ(f[1].row_(18), row80("    9.......On/off switch to redirect output file to another drive"));
  EXPECT_EQ(f[1].row_(19), row80("    Enter...Return"));
  EXPECT_EQ(f[2].row_(18), row80("    Enter...Return")) << "not with the screen on";
  // The drive screen.
  expectRows(f[3], 1,
             {"", "", kDriveLine + "?:", "", "X.......Default Drive", "A.......Drive A:",
              "B.......Drive B:", "C.......Drive C:", "D.......Drive D:", "E.......Drive E:",
              "F.......Drive F:", "Enter...to Return", ""});
  EXPECT_EQ(f[3].row_(14).substr(0, 27), "_ <---Enter Your Selection ");
  EXPECT_EQ(f[4].beeps, f[3].beeps + 1) << "Enter while no drive is chosen";
  EXPECT_EQ(f[5].beeps, f[4].beeps + 1) << "a drive that is not offered";
  EXPECT_EQ(f[6].row_(3), row80(kDriveLine + "The Default Drive (Blank)"));
  EXPECT_EQ(f[7].row_(3), row80(kDriveLine + "B:"));
  EXPECT_EQ(f[7].row, 14);
  EXPECT_EQ(f[8].row_(7), row80("    Printing to              B:SAMPLE.SUR"));
  // The append question; a wrong key asks again.
  EXPECT_EQ(f[9].row_(24).substr(0, 76),
            "    Press A to append to end of existing SUR file, <Enter> to write new one ");
  EXPECT_EQ(f[10].beeps, f[9].beeps + 1);
  // The .DBI name follows the .SUR name to the new drive, while the usual .DBI name is kept and
  // the copy is marked as pending.
  EXPECT_EQ(cfg.fileNames[klg::kFileSur], "B:SAMPLE.SUR");
  EXPECT_EQ(cfg.fileNames[klg::kFileDbi], "B:SAMPLE.DBI");
  EXPECT_EQ(cfg.normalDbiName, "C:SAMPLE.DBI");
  EXPECT_TRUE(cfg.dbiCopyPending);
  EXPECT_EQ(m.out.destination, "B:SAMPLE.SUR");
  // The new index is written beside its place and appears only when the
  // run has written everything.
  EXPECT_FALSE(klgtest::exists(driveB.path + "/SAMPLE.SUR"));
  // The temporary name carries the process number, so the test has to build it from its own.
  EXPECT_TRUE(klgtest::exists(driveB.path + "/SAMPLE.SUR." + std::to_string(::getpid()) + ".klgtmp"));

  // Item 9 again switches the redirection off; "A" appends.
  klg::outputSettingsScreen(m, OutputPurpose::SurnameIndex);
  // Item 5 is still on from the first call, so 9 is accepted at once, and it goes straight back to
  // C: without asking for a drive.
  EXPECT_EQ(b.frames().back().row_(7), row80("    Printing to              C:SAMPLE.SUR"));
  EXPECT_EQ(cfg.fileNames[klg::kFileSur], "C:SAMPLE.SUR");
  EXPECT_EQ(cfg.fileNames[klg::kFileDbi], "C:SAMPLE.DBI");
  EXPECT_FALSE(cfg.dbiCopyPending);
  EXPECT_FALSE(m.out.appendRequest) << "the request is used up by the opening";
  klg::outputLine(m, "new");
  klg::closeOutput(m);
  EXPECT_EQ(readFile(inst.file("SAMPLE.SUR")), "old\r\nnew\r\n");

  // A redirection to the database's own drive needs no .DBI copy: the copy
  // would only rewrite the database's file. Enter writes a new .SUR file.
  klg::outputSettingsScreen(m, OutputPurpose::SurnameIndex);
  // The redirection was off, so 9 asks for a drive again. After C, the three Enters leave the
  // drive screen, leave the settings and answer the append question.
  EXPECT_EQ(cfg.fileNames[klg::kFileSur], "C:SAMPLE.SUR");
  EXPECT_EQ(cfg.fileNames[klg::kFileDbi], "C:SAMPLE.DBI");
  EXPECT_FALSE(cfg.dbiCopyPending);
  klg::closeOutput(m);
  // Nothing was written between opening and closing, so the new file is empty and both earlier
  // lines are gone.
  EXPECT_EQ(readFile(inst.file("SAMPLE.SUR")), "");
}

TEST(SettingsScreen, TheChosenDriveBlinksInReverseColours) {
  Install inst;  // colours 7 on 1
  Bench b(inst, "59");
  // The script ends while the drive screen waits for a key. The exception is expected, and the
  // screen can still be examined after it.
  EXPECT_THROW(klg::outputSettingsScreen(b.mod(), OutputPurpose::SurnameIndex), klg::ScriptEnded);
  const auto& screen = b.pf.console.screen;
  EXPECT_EQ(b.row(3), row80(kDriveLine + "?:"));
  // Normal colours are 7 on 1, so reversed they are 1 on 7; adding 16 to the foreground makes it
  // blink, which gives 17. Columns 25 and 26 hold "?:", and column 27 is already back to normal.
  EXPECT_EQ(screen.at(3, 25).fg, 1 + 16);
  EXPECT_EQ(screen.at(3, 25).bg, 7);
  EXPECT_EQ(screen.at(3, 27).fg, 7) << "the 25 blanks are in the normal colours";
  EXPECT_EQ(screen.at(3, 27).bg, 1);
}

TEST(SettingsScreen, ThePrinterSwitchCarriesItsCodesAlong) {
  Install inst;
  // Item 6 twice goes to printer 2 and back, so the file index, mode names, codes and destination
  // must all have been loaded again for printer 1.
  Bench b(inst, "66<Enter>");
  auto& m = b.mod();
  EXPECT_EQ(m.out.codeFileIndex, klg::kFilePtrCode1);
  klg::outputSettingsScreen(m, OutputPurpose::Listing);
  EXPECT_FALSE(m.out.sw.printer2);
  EXPECT_EQ(m.out.codeFileIndex, klg::kFilePtrCode1);
  EXPECT_EQ(m.out.mode2Name, "Double-Strike");
  EXPECT_EQ(m.out.mode3Name, "Emphasized");
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the \x escape.
  EXPECT_EQ(m.out.codes[6], "\x1b" "E");
  EXPECT_EQ(m.out.destination, "LPT1:");
}

TEST(ResetOutputSettings, BackToTheDefaultsAndTheDefaultPrintersCodes) {
  Install inst;
  Bench b(inst, "6<Enter>");
  auto& m = b.mod();
  // Each switch is moved away from its default so that the reset has something to restore. Printer
  // 2 is chosen with key 6 and not set here, because the key also loads that printer's names and
  // codes.
  m.out.sw.lines88 = false;
  m.out.sw.eject85 = false;
  m.out.sw.mode2 = m.out.sw.mode3 = m.out.sw.toFile = m.out.sw.toScreen = true;
  m.out.sw.compressed = false;
  klg::outputSettingsScreen(m, OutputPurpose::Listing);  // to printer 2
  EXPECT_EQ(m.out.codeFileIndex, klg::kFilePtrCode2);
  EXPECT_EQ(m.out.mode2Name, "Italic");
  EXPECT_EQ(m.out.codes[2], "\x1b\x0f");
  // 53 is the 63-line eject less the ten lines a listing takes off; the reset must bring back 85.
  m.out.pageEjectLine = 53;
  klg::resetOutputSettings(m);
  const auto& sw = m.out.sw;
  EXPECT_TRUE(sw.compressed);  // line 10 "CON"
  EXPECT_FALSE(sw.mode2);
  EXPECT_FALSE(sw.mode3);
  EXPECT_TRUE(sw.lines88);
  EXPECT_FALSE(sw.toFile);
  EXPECT_FALSE(sw.printer2);
  EXPECT_TRUE(sw.eject85);
  EXPECT_FALSE(sw.toScreen);
  EXPECT_EQ(m.out.pageEjectLine, 85);
  EXPECT_EQ(m.out.codeFileIndex, klg::kFilePtrCode1);
  EXPECT_EQ(m.out.mode2Name, "Double-Strike");
  EXPECT_EQ(m.out.codes[2], "\x0f");
}

// --- Start output ----------------------------------------------------------

struct StartCase {
  // These switches are set by hand before the start. The codes are the bytes expected from one
  // start, ejectListing is the eject line after a start with the listing flag set, and ejectOther
  // the one after a start without it.
  bool compressed, mode2, mode3, lines88, eject85;
  std::string codes;
  int width, ejectListing, ejectOther;
};

TEST(StartOutput, CodesInTheirFixedOrderWidthAndEjectLine) {
  const std::string on2 = "\x1b" "G", off2 = "\x1b" "H", on3 = "\x1b" "E", off3 = "\x1b" "F";
  // Compressed print gives a width of 128, otherwise 78. The eject line is 85 or 63, less ten for
  // a listing: 85 becomes 75 and 63 becomes 53. The third case shows that 88 lines may go with an
  // eject after 63.
  const StartCase cases[] = {
      {true, false, false, true, true, kCompressedOn + off2 + off3 + k88Lines, 128, 75, 85},
      {false, true, true, false, false, kCompressedOff + on2 + on3 + k66Lines, 78, 53, 63},
      {false, false, true, true, false, kCompressedOff + off2 + on3 + k88Lines, 78, 53, 63},
  };
  for (const auto& c : cases) {
    // A fresh installation for each case makes the numbered capture file PRINTSPC.1 every time.
    Install inst;
    Bench b(inst, "5<Enter>");
    auto& m = b.mod();
    klg::outputSettingsScreen(m, OutputPurpose::Listing);
    auto& sw = m.out.sw;
    // Set after the screen has opened the file, so its conflict checks play no part and the start
    // has to read the switches as they are now.
    sw.compressed = c.compressed;
    sw.mode2 = c.mode2;
    sw.mode3 = c.mode3;
    sw.lines88 = c.lines88;
    sw.eject85 = c.eject85;
    // A listing lowers the eject line by ten, once.
    m.out.listingStartFlag = "A";
    klg::startOutput(m);
    EXPECT_EQ(m.out.lineWidth, c.width);
    EXPECT_EQ(m.out.pageEjectLine, c.ejectListing);
    EXPECT_TRUE(m.out.listingStartFlag.empty());
    // The first start cleared the flag. This one works the eject line out from the switch again,
    // so 75 goes back to 85 and is not lowered further.
    klg::startOutput(m);
    EXPECT_EQ(m.out.pageEjectLine, c.ejectOther);
    klg::pageEject(m);
    klg::closeOutput(m);
    // Two starts send the codes twice, and the single page eject follows them.
    EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), c.codes + c.codes + kEject);
  }
}

TEST(StartOutput, AFailingFirstCodeAfterCodesWereSentEndsItQuietly) {
  Install inst;
  Bench b(inst, "x");
  auto& m = b.mod();
  // 40 is neither of the two widths a start can set, so finding it unchanged shows that the start
  // gave up before setting the width.
  m.out.lineWidth = 40;
  m.out.pageEjectLine = 63;
  m.out.printerCodesSent = "1";
  klg::startOutput(m);  // the channel is closed: every write fails
  EXPECT_EQ(m.out.lineWidth, 40);
  EXPECT_EQ(m.out.pageEjectLine, 63);
  // Without codes sent before, the same failure is a general error.
  m.out.printerCodesSent = "0";
  EXPECT_THROW(klg::startOutput(m), klg::Unwind);
  EXPECT_TRUE(b.screenHas("Error 64 has occurred in line 12 , Press <Enter> "));
}

TEST(ResetPrinter, NormalPrintAnd66LinesOnceAfterAProduct) {
  Install inst;
  Bench b(inst, "5<Enter>");
  auto& m = b.mod();
  klg::outputSettingsScreen(m, OutputPurpose::Listing);
  klg::resetPrinter(m);  // nothing sent yet: nothing to reset
  // Set by hand because no start is made here. The second reset sends the codes and puts the flag
  // back to "0", which makes the third one do nothing.
  m.out.printerCodesSent = "1";
  klg::resetPrinter(m);
  EXPECT_EQ(m.out.printerCodesSent, "0");
  klg::resetPrinter(m);
  klg::closeOutput(m);
  // The reset's codes stand in the file exactly once, though it was called three times.
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), kCompressedOff + kMode2Off + kMode3Off + k66Lines);
}

}  // namespace
