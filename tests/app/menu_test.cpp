#include <gtest/gtest.h>

#include <filesystem>

#include "app/screens.h"

namespace {

using namespace klgtest;
namespace fs = std::filesystem;

// Row 24 after a refused item, from column 1.
std::string refusedRow(const std::string& message) { return row80("    " + message); }

// Formats 5 and 6 get a message that points to item 4, whichever other item was tried. Formats 2
// to 4 get one that names the refused item itself.
TEST(MainMenu, FormatsRefuseTheItemsThatDoNotFit) {
  struct Case {
    const char* format;
    const char* item;
    const char* message;
  } cases[] = {
      {"5", "3", "Format 5 can only be selected with menu item 4"},
      {"6", "5", "Format 6 can only be selected with menu item 4"},
      {"2", "5", "Format 2 is not compatible with menu item 5 "},
      {"2", "4", "Format 2 is not compatible with menu item 4 "},
      {"3", "5", "Format 3 is not compatible with menu item 5 "},
      {"4", "4", "Format 4 is not compatible with menu item 4 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + "/" + c.item);
    Install inst;
    // For format 5 and item 3 the keys are "65<Enter>3<Snap>": item 6 opens the selection, the
    // number and <Enter> return to the main menu, and the item is then refused there.
    RunOutcome run = runModule(inst.dir.path, std::string("6") + c.format + "<Enter>" + c.item + "<Snap>");
    ASSERT_GE(run.frames.size(), 1u);
    const Frame& f = run.frames[0];
    EXPECT_EQ(f.row_(24), refusedRow(c.message));
    EXPECT_EQ(f.row, 22);
    EXPECT_EQ(f.col, 5);
    EXPECT_EQ(f.beeps, 2);  // the creation of FDRIVERS.KLG, then the refusal
    // The refusal leaves the chosen format current, so the menu still names it.
    EXPECT_NE(f.row_(11).find("format = " + std::string(c.format) + " ,"), std::string::npos);
  }
}

TEST(MainMenu, KeysOutsideTheMenuBeep) {
  Install inst;
  RunOutcome run = runModule(inst.dir.path, "80<Enter>a<Snap>");
  const Frame& f = run.frames[0];
  // The keys 8, 0, <Enter> and a beep once each, and the creation of FDRIVERS.KLG has beeped
  // before them: 4 + 1 = 5. None of them leaves a message in row 24.
  EXPECT_EQ(f.beeps, 5);
  EXPECT_EQ(f.row_(24), row80(""));
  EXPECT_EQ(f.row_(22).substr(0, 35), " \u2551  _ <-----Enter Your Selection ");
}

TEST(MainMenu, SelectFormatScreen) {
  Install inst;
  // The three snaps show the fresh list, the list after 0 and 8 were refused, and the main menu
  // after 5 was accepted.
  RunOutcome run = runModule(inst.dir.path, "6<Snap>0<Enter>8<Enter><Snap>5<Enter><Snap>");
  ASSERT_GE(run.frames.size(), 3u);
  Expected list;
  const char* titles[7] = {"ALL DATA  ", "PED ONLY  ", "GRP ONLY  ", "ADR ONLY  ",
                           "GRP TYPE P", "GRP TYPE C", "SAMPLE    "};
  // Format n stands in row n + 1, so the seven formats fill rows 2 to 8.
  for (int n = 1; n <= 7; ++n) list.at(n + 1, 54, " " + std::to_string(n) + " " + titles[n - 1]);
  list.at(5, 5, "Current FDRIVERS.KLG Formats:");
  list.at(22, 5, "Select a foramt number ( 1 - 7 ) or <Esc> to Exit _");
  expectScreen(run.frames[0], list);
  // The refused 8 stays under the blinking cursor.
  list.at(23, 5, "Out of range. Please Try again (or add a new record first).");
  expectScreen(run.frames[1], list);
  // One beep for each refused number, 0 and 8.
  EXPECT_EQ(run.frames[1].beeps, run.frames[0].beeps + 2);
  EXPECT_NE(run.frames[2].row_(11).find("format = 5 , Title: GRP TYPE P)"), std::string::npos);
}

TEST(MainMenu, EscOnSelectKeepsTheFormat) {
  Install inst;
  RunOutcome run = runModule(inst.dir.path, "6<Esc><Snap>");
  EXPECT_NE(run.frames[0].row_(11).find("format = 7 , Title: SAMPLE    )"), std::string::npos);
}

TEST(ExitPrompt, EnterStartsTheModulesMenuAndEscReturns) {
  Install inst;
  addStandIn(inst.dir.path, "KLGMMENU");
  std::string before = readFile(inst.file("PROGINFO.KLG"));
  // The first <Esc> opens the prompt, the second goes back to the menu and the third opens the
  // prompt again for <Enter>. The third frame is the last screen of the run, which is kept without
  // a <Snap>.
  RunOutcome run = runModule(inst.dir.path, "<Esc><Snap><Esc><Snap><Esc><Enter>");
  ASSERT_EQ(run.frames.size(), 3u);
  Expected prompt;
  prompt.at(25, 5, "Press <Enter> to Exit or <Esc> to Return to SF Module _");
  expectScreen(run.frames[0], prompt);
  EXPECT_NE(run.frames[1].row_(9).find("Special Features Module Main Menu:"), std::string::npos);
  EXPECT_EQ(run.result.startedProgram, "KLGMMENU");
  EXPECT_EQ(run.result.startedPath, inst.file("KLGMMENU"));
  // Nothing in the file needed correcting, so leaving the module does not rewrite it.
  EXPECT_EQ(readFile(inst.file("PROGINFO.KLG")), before);
}

// A code is two letters in either case. An unknown code, a code broken off by <Enter> and <Enter>
// alone lead to the modules' menu.
TEST(ExitPrompt, ModuleCodesStartTheirPrograms) {
  struct Case {
    const char* keys;
    const char* program;
  } cases[] = {{"de", "KLGDATAE"}, {"TE", "KLGTEXTE"}, {"sf", "KLGSPCFT"}, {"cf", "KLGDATEF"},
               {"xy", "KLGMMENU"}, {"d<Enter>", "KLGMMENU"}, {"<Enter>", "KLGMMENU"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Install inst;
    // All the programs are present in each case, so KLGMMENU can only be started because of the
    // keys and not because another program is missing.
    for (const char* p : {"KLGMMENU", "KLGDATAE", "KLGTEXTE", "KLGSPCFT", "KLGDATEF"})
      addStandIn(inst.dir.path, p);
    RunOutcome run = runModule(inst.dir.path, std::string("<Esc>") + c.keys);
    EXPECT_EQ(run.result.startedProgram, c.program);
    EXPECT_EQ(run.result.status, 0);
  }
}

TEST(ExitPrompt, ProgramNamesMatchCaseBlindWithOneExtension) {
  Install inst;
  addStandIn(inst.dir.path, "klgdatae.sh");
  addStandIn(inst.dir.path, "KLGMMENU");
  RunOutcome run = runModule(inst.dir.path, "<Esc>de");
  // The result keeps the name that was asked for, while the path names the file as it is found on
  // disk, with its own case and extension.
  EXPECT_EQ(run.result.startedProgram, "KLGDATAE");
  EXPECT_EQ(run.result.startedPath, inst.file("klgdatae.sh"));
}

TEST(ExitPrompt, DiskTwoIsAskedForAndTheProgramStartsFromItsDrive) {
  Install inst;
  TempDir driveB;
  addStandIn(inst.dir.path, "KLGMMENU");
  addStandIn(driveB.path, "KLGSETUP");
  inst.setLine("PROGINFO.KLG", 50, "2");
  inst.setLine("PROGINFO.KLG", 55, "Y");
  inst.setLine("PROGINFO.KLG", 6, "B:");
  RunOptions options;
  options.drives = {{'B', driveB.path}};
  options.beforeKey = [&](int n) {
    // Snaps are not counted as keys: <Esc>, s and s are 1 to 3, and the two <Enter> are 4 and 5.
    // The marker appears just before key 5, so key 4 still finds it missing and brings the prompt
    // back with a beep.
    if (n == 5) writeFile(driveB.file("DISK2.KLG"), "disk 2\r\n");
  };
  RunOutcome run = runModule(inst.dir.path, "<Esc>ss<Snap><Enter><Snap><Enter>", options);
  ASSERT_GE(run.frames.size(), 2u);
  Expected prompt;
  prompt.at(25, 1, "    Insert Disk #2, Press <Enter>                          _");
  expectScreen(run.frames[0], prompt);
  expectScreen(run.frames[1], prompt);  // again: the marker was not there yet
  EXPECT_EQ(run.frames[1].beeps, run.frames[0].beeps + 1);
  EXPECT_EQ(run.result.startedProgram, "KLGSETUP");
  EXPECT_EQ(run.result.startedPath, driveB.file("KLGSETUP"));
}

TEST(ExitPrompt, DisksThreeAndFourRepeatUntilTheirMarkerIsThere) {
  struct Case {
    const char* keys;
    int line;
    const char* value;
    const char* marker;
    const char* program;
    const char* prompt;
  } cases[] = {{"tp", 48, "3", "DISK3.KLG", "KLGTXTPR", "    Insert Disk #3, Press <Enter>"},
               {"dp", 49, "4", "DISK4.KLG", "KLGDESPR", "    Insert Disk #4, Press <Enter>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Install inst;
    addStandIn(inst.dir.path, "KLGMMENU");
    addStandIn(inst.dir.path, c.program);
    // The marker has to be absent at first, or the first <Enter> would already be enough.
    fs::remove(inst.file(c.marker));
    inst.setLine("PROGINFO.KLG", c.line, c.value);
    RunOptions options;
    options.beforeKey = [&](int n) {
      // Key 6 is the third <Enter> after <Esc> and the two letters. Keys 4 and 5 find no marker,
      // so the frame taken after them still shows the prompt.
      if (n == 6) writeFile(inst.file(c.marker), "disk\r\n");
    };
    RunOutcome run = runModule(inst.dir.path, std::string("<Esc>") + c.keys + "<Enter><Enter><Snap><Enter>", options);
    ASSERT_GE(run.frames.size(), 1u);
    EXPECT_EQ(run.frames[0].row_(25), row80(std::string(c.prompt) + "                          _"));
    EXPECT_EQ(run.result.startedProgram, c.program);
  }
}

TEST(ExitPrompt, LineOneStartsFromTheCurrentDirectoryWithoutAPrompt) {
  Install inst;
  addStandIn(inst.dir.path, "KLGMMENU");
  addStandIn(inst.dir.path, "KLGPEDPR");
  inst.setLine("PROGINFO.KLG", 45, "1");
  inst.setLine("PROGINFO.KLG", 55, "Y");
  // The script ends with the code. A prompt for a disk would find no key left, and KLGPEDPR would
  // not be started.
  RunOutcome run = runModule(inst.dir.path, "<Esc>pp");
  EXPECT_EQ(run.result.startedProgram, "KLGPEDPR");
}

TEST(ExitPrompt, AMissingModuleProgramFallsBackToTheModulesMenu) {
  Install inst;
  addStandIn(inst.dir.path, "KLGMMENU");
  RunOutcome run = runModule(inst.dir.path, "<Esc>gp");
  EXPECT_EQ(run.result.startedProgram, "KLGMMENU");
}

TEST(ExitPrompt, WithoutTheModulesMenuTheErrorIsShownOnceAndTheRunFails) {
  Install inst;
  fs::remove(inst.file("KLGMMENU"));  // the sample's stand-in
  // The first <Enter> tries to leave and raises the error, and the second one answers the report.
  // The run then ends with status 1 and no program, without trying again.
  RunOutcome run = runModule(inst.dir.path, "<Esc><Enter><Snap><Enter>");
  ASSERT_EQ(run.frames.size(), 2u);
  Expected e;
  e.at(2, 1, "Error 53 has occurred in line 60 , Press <Enter> _");
  expectScreen(run.frames[0], e);
  EXPECT_EQ(run.frames[0].beeps, 2);  // the creation of FDRIVERS.KLG, then the report
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.result.startedProgram, "");
}

TEST(ExitPrompt, WriteBackAsksForDiskOneUntilItsMarkerIsThere) {
  Install inst;
  addStandIn(inst.dir.path, "KLGMMENU");
  fs::remove(inst.file("DISK1.KLG"));
  inst.setLine("PROGINFO.KLG", 58, "9");  // more than the 7 formats: line 58 is due
  std::string before = readFile(inst.file("PROGINFO.KLG"));
  RunOptions options;
  options.beforeKey = [&](int n) {
    // The keys are <Esc>, <Enter>, x and y. The x is key 3 and meets a missing marker, so the
    // prompt returns; the marker is written just before y, which lets the file be rewritten.
    if (n == 4) writeFile(inst.file("DISK1.KLG"), "disk 1\r\n");
  };
  RunOutcome run = runModule(inst.dir.path, "<Esc><Enter><Snap>x<Snap>y", options);
  ASSERT_GE(run.frames.size(), 2u);
  Expected prompt;
  prompt.at(1, 1, "About to Re-Write PROGINFO.KLG, Reinsert DISK #1 and Press <Enter>  _");
  expectScreen(run.frames[0], prompt);
  EXPECT_EQ(run.frames[0].beeps, 2);  // the creation of FDRIVERS.KLG, then the prompt
  expectScreen(run.frames[1], prompt);  // any key while the marker is missing: again
  EXPECT_EQ(run.frames[1].beeps, 3);
  EXPECT_EQ(run.result.startedProgram, "KLGMMENU");

  // Only line 58 changes, to the default written with one blank before it.
  std::string want;
  size_t from = 0;
  for (int n = 1; n <= 120; ++n) {
    size_t end = before.find("\r\n", from);
    ASSERT_NE(end, std::string::npos);
    want += (n == 58 ? std::string(" 7") : before.substr(from, end - from)) + "\r\n";
    from = end + 2;
  }
  EXPECT_EQ(readFile(inst.file("PROGINFO.KLG")), want);
}

TEST(ExitPrompt, TheProgramItselfExecsTheModulesMenu) {
  Install inst;
  std::string menu = inst.file("KLGMMENU");
  // The script writes to a relative path. Finding STARTED.TXT in the installation shows that the
  // program was really executed and had that directory as its current one.
  writeFile(menu, "#!/bin/sh\necho started > STARTED.TXT\n");
  // The file needs execute permission, which writing it does not give.
  fs::permissions(menu, fs::perms::owner_all);
  std::vector<Frame> frames;
  int status = runProgram(inst.dir.path, "<Esc><Enter>", &frames);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(inst.file("STARTED.TXT")), "started\n");
  ASSERT_EQ(frames.size(), 1u);  // the last frame, written before the start
  expectScreen(frames[0], Expected{});
  fs::remove(menu);
  // The exit statuses differ by cause: 1 when the menu program is gone, with a second <Enter> to
  // answer the error report, 2 for a key name that is not known, and 3 when the keys run out while
  // the module still waits.
  EXPECT_EQ(runProgram(inst.dir.path, "<Esc><Enter><Enter>", nullptr), 1);
  EXPECT_EQ(runProgram(inst.dir.path, "<Nope>", nullptr), 2);
  EXPECT_EQ(runProgram(inst.dir.path, "", nullptr), 3);
}

}  // namespace
