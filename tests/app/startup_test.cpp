/*
 * Runs the module from its start and checks how start-up deals with configuration and data files
 * that are absent, short or out of date. A test alters the installation before runModule, or
 * during the run through beforeKey, and then compares screens, the program started and the files
 * left behind. Two records of the screen are used: run.frames has the snaps and the last screen,
 * while run.shown also has screens that passed without a <Snap>, such as status lines. The
 * expected main menu is built by hand in mainMenu.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/screens.h"

namespace {

using namespace klgtest;
namespace fs = std::filesystem;

// The full, upper half and lower half blocks of CP437. Expected holds CP437 bytes, one per cell,
// and converts a row to UTF-8 only for the comparison. They are strings so that repeat() and at()
// can take them.
const std::string kFull(1, '\xDB'), kUpper(1, '\xDF'), kLower(1, '\xDC');

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The main menu as drawn for the sample database with format 7 current.
Expected mainMenu(const std::string& title = "SAMPLE    ", int format = 7) {
  Expected e;
  // The blanks around the number are part of the screen text: "format =" and " 7 " and ", Title"
  // give "format = 7 , Title".
  std::string n = " " + std::to_string(format) + " ";
  // 24 + 32 + 22 = 78 cells fill columns 2 to 79. The lengths match the walls below: column 25
  // ends the first part and column 58 begins the third.
  e.at(2, 2, repeat(kFull, 24) + repeat(kUpper, 32) + repeat(kFull, 22));
  // The four walls leave panels of 22, 32 and 20 columns, starting at columns 3, 26 and 59. The
  // texts must keep to these widths or they would overwrite a wall.
  for (int r = 3; r <= 6; ++r)
    for (int c : {2, 25, 58, 79}) e.at(r, c, kFull);
  e.at(3, 26, "    ********* SF **********     ").at(3, 59, " Use this module to ");
  e.at(4, 3, "  KINSHIP LEDGER 3.2.7").at(4, 26, "    Special Features Module     ");
  e.at(4, 59, " produce a Surname  ");
  e.at(5, 3, "  A Genealogy System  ").at(5, 26, "  Index - Search - List - Format");
  e.at(5, 59, " Index, list records");
  e.at(6, 26, "     Today's Date: 12-22-2026   ").at(6, 59, " or do searches.    ");
  e.at(7, 2, repeat(kFull, 24) + repeat(kLower, 32) + repeat(kFull, 22));
  // The frame is a corner, 76 double lines and a corner, again columns 2 to 79.
  e.at(8, 2, "\xC9" + repeat("\xCD", 76) + "\xBB");
  for (int r = 9; r <= 22; ++r) e.at(r, 2, "\xBA").at(r, 79, "\xBA");
  e.at(23, 2, "\xC8" + repeat("\xCD", 76) + "\xBC");
  e.at(9, 5, "Special Features Module Main Menu:");
  e.at(11, 5, "(Current FDRIVERS.KLG format =" + n + ", Title: " + title + ")");
  e.at(13, 5, "1.......To PRODUCE a SURNAME INDEX from SAMPLE.PED");
  e.at(14, 5, "2.......To SEARCH SAMPLE.PED/GRP/ADR to select records to list");
  e.at(15, 5, "3.......To LIST SAMPLE.PED/GRP/ADR ( Using FDRIVERS.KLG format" + n + ")");
  e.at(16, 5, "4.......To LIST SAMPLE.GRP only ( Using FDRIVERS.KLG format" + n + ")");
  e.at(17, 5, "5.......To LIST SAMPLE.ADR only ( Using FDRIVERS.KLG format" + n + ")");
  e.at(18, 5, "6.......To SELECT Another FDRIVERS.KLG listing format");
  e.at(19, 5, "7.......To UPDATE FDRIVERS.KLG (the field drivers file)");
  e.at(20, 5, "Esc.....Exit Back to KLG Modules Menu");
  e.at(22, 5, "_ <-----Enter Your Selection ");
  return e;
}

// Searches the screens that passed during the run, because a message may be gone by the next
// <Snap> or the end.
bool shownContains(const RunOutcome& run, int row, const std::string& text) {
  for (const Frame& f : run.shown)
    if (f.row_(row).find(text) != std::string::npos) return true;
  return false;
}

TEST(StartUp, FirstStartCreatesTheDriverFileAndShowsTheMainMenu) {
  Install inst;
  RunOutcome run = runModule(inst.dir.path, "<Snap>");
  ASSERT_GE(run.frames.size(), 1u);
  expectScreen(run.frames[0], mainMenu());
  EXPECT_EQ(run.frames[0].row, 22);
  EXPECT_EQ(run.frames[0].col, 5);
  EXPECT_EQ(run.frames[0].beeps, 1);  // the recovery that creates the file beeps
  EXPECT_TRUE(shownContains(run, 25, "FDRIVERS.KLG created complete with 7 driver records . . ."));
  // The script ends while the menu waits for a key, which gives status 3.
  EXPECT_EQ(run.result.status, 3);

  // Each string is the 90 codes of one record. With 10 characters of title and 2 of line end that
  // makes 102, and 7 * 102 = 714 bytes.
  const std::string codes[7] = {
      std::string(87, 'A') + "   ",
      "ACCCCCCCCCC         EEEEEE            EEDD           EEEEGGGF                       BBB   ",
      "A          CCCCCCCCC      DDDDDDDDDDDD    CCCCCCCCCCCCCCC    DDDDDD             CCCCBBB   ",
      "A                                                    DDDD          CCCCCC CCCCCC    BBB   ",
      "A                         CCCCCCCC                                                  BBB   ",
      "A                         CDE CED                                                   BBB   ",
      "ACCCCCDE            CCCEEE CCCCDDDFFFF                                               BB   ",
  };
  const char* titles[7] = {"ALL DATA  ", "PED ONLY  ", "GRP ONLY  ", "ADR ONLY  ",
                           "GRP TYPE P", "GRP TYPE C", "SAMPLE    "};
  std::string want;
  for (int i = 0; i < 7; ++i) want += titles[i] + codes[i] + "\r\n";
  std::string got = readFile(inst.file("FDRIVERS.KLG"));
  EXPECT_EQ(got.size(), 714u);
  EXPECT_EQ(got, want);
}

TEST(StartUp, StatusLinesShowEveryLoadButTheFirst) {
  Install inst;
  // Without keys the run gets as far as the menu's first wait, and by then the loads are done.
  RunOutcome run = runModule(inst.dir.path, "");
  std::vector<std::string> status;
  for (const Frame& f : run.shown)
    if (f.row_(25).rfind("READING ", 0) == 0) status.push_back(f.row_(25));
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[0], row80("READING PTRCODE1.KLG "));
  EXPECT_EQ(status[1], row80("READING C:SAMPLE.DBI "));
  EXPECT_EQ(status[2], row80("READING KLGSPCFT.KLG "));
}

TEST(StartUp, AWrongDateStampEndsTheModuleWithoutWritingAnything) {
  Install inst;
  // A stamp made for the day before the test date.
  inst.setLine("PROGINFO.KLG", 100, stampFor("12-21-2026"));
  auto before = snapshot(inst.dir.path);
  RunOutcome run = runModule(inst.dir.path, "");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.startedProgram, "");
  EXPECT_TRUE(shownContains(run, 1, "Modules Menu (MM) Module must be run first."));
  ASSERT_EQ(run.frames.size(), 1u);
  expectScreen(run.last(), Expected{});
  EXPECT_EQ(run.last().beeps, 1);
  // The refusal comes before any file is created, so not even FDRIVERS.KLG appears. The final
  // screen is blank, which is why the message is looked for among the screens shown.
  EXPECT_EQ(snapshot(inst.dir.path), before);
}

// The stamp is read like every number of the file: its leading number,
// rounded to the nearest integer, is compared with the date's sum.
TEST(StartUp, TheDateStampIsComparedAsARoundedNumber) {
  const std::string sum = stampFor(kTestDate);
  const int n = std::stoi(sum);
  struct Case {
    std::string stamp;
    bool accepted;
  } cases[] = {
      {std::to_string(n - 1) + ".5", true},  // rounds up to the sum
      {sum + ".4", true},                    // the last fraction that rounds down
      {sum + ".5", false},                   // the first that rounds up past it
      {std::to_string(n - 1) + ".49", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    Install inst;
    inst.setLine("PROGINFO.KLG", 100, c.stamp);
    RunOutcome run = runModule(inst.dir.path, "<Snap>");
    bool refused = shownContains(run, 1, "Modules Menu (MM) Module must be run first.");
    EXPECT_EQ(refused, !c.accepted);
    // front() serves both outcomes: an accepted start reaches the <Snap>, while a refused one ends
    // before it and leaves only the blank last screen.
    EXPECT_EQ(run.frames.front().row_(9).find("Special Features Module Main Menu:") != std::string::npos,
              c.accepted);
  }
}

TEST(StartUp, MissingProgramInformationAsksForDiskOne) {
  Install inst;
  // Renamed and not deleted, so that the callback can bring the same file back.
  fs::rename(inst.file("PROGINFO.KLG"), inst.file("PROGINFO.SAV"));
  RunOptions options;
  // The file comes back before the third key.
  options.beforeKey = [&](int n) {
    if (n == 3) fs::rename(inst.file("PROGINFO.SAV"), inst.file("PROGINFO.KLG"));
  };
  // Without the snaps the keys are <Enter>, x and <Enter>. The first finds the file still missing,
  // the second is not a valid answer, and the file is back before the third.
  RunOutcome run = runModule(inst.dir.path, "<Snap><Enter>x<Snap><Enter><Snap>", options);
  ASSERT_EQ(run.frames.size(), 4u);  // three snaps and the last frame
  Expected disk;
  disk.at(1, 1, "If Disk #1 is not inserted, reinsert and press <Enter> ");
  disk.at(2, 1, "ELSE Press <Esc> to Exit _");
  expectScreen(run.frames[0], disk);
  EXPECT_EQ(run.frames[0].beeps, 1);
  expectScreen(run.frames[1], disk);
  EXPECT_EQ(run.frames[1].beeps, 3);  // Enter while missing, then the wrong key
  expectScreen(run.frames[2], mainMenu());  // restarted from the beginning
}

TEST(StartUp, EscAtTheDiskOnePromptEndsTheModule) {
  Install inst;
  fs::remove(inst.file("PROGINFO.KLG"));
  addStandIn(inst.dir.path, "KLGMMENU");
  RunOutcome run = runModule(inst.dir.path, "<Esc>");
  EXPECT_EQ(run.result.status, 0);
  // Without PROGINFO.KLG an exit starts no program, even though KLGMMENU is there.
  EXPECT_EQ(run.result.startedProgram, "");
  expectScreen(run.last(), Expected{});
}

TEST(StartUp, MissingDatabaseInformationRetriesOrLeaves) {
  Install inst;
  addStandIn(inst.dir.path, "KLGMMENU");
  fs::rename(inst.file("SAMPLE.DBI"), inst.file("SAMPLE.SAV"));
  RunOutcome left = runModule(inst.dir.path, "<Snap><Esc>");
  Expected disk;
  disk.at(1, 1, "C:SAMPLE.DBI not found, insert correct disk and press <Enter>");
  disk.at(2, 1, "ELSE press <Esc> to Exit _");
  ASSERT_GE(left.frames.size(), 1u);
  expectScreen(left.frames[0], disk);
  // Here PROGINFO.KLG has been read, so <Esc> leads to the modules' menu and does not simply end
  // the run.
  EXPECT_EQ(left.result.startedProgram, "KLGMMENU");
  // Leaving at this prompt comes before the driver file is created.
  EXPECT_FALSE(exists(inst.file("FDRIVERS.KLG")));

  RunOptions options;
  options.beforeKey = [&](int n) {
    // The file returns before key 2, so the first <Enter> repeats the prompt and the second goes
    // on to the main menu.
    if (n == 2) fs::rename(inst.file("SAMPLE.SAV"), inst.file("SAMPLE.DBI"));
  };
  RunOutcome retried = runModule(inst.dir.path, "<Enter><Enter><Snap>", options);
  ASSERT_EQ(retried.frames.size(), 2u);
  expectScreen(retried.frames[0], mainMenu());
}

TEST(StartUp, ShortConfigurationFilesAreNotReadable) {
  // The files need 120 and 60 lines, and each case keeps one fewer. The "x" shows that the message
  // accepts a key other than <Enter>.
  struct Case {
    const char* file;
    int keep;
    const char* name;
  } cases[] = {{"PROGINFO.KLG", 119, "PROGINFO.KLG"}, {"SAMPLE.DBI", 59, "C:SAMPLE.DBI"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Install inst;
    addStandIn(inst.dir.path, "KLGMMENU");
    std::string text;
    for (int n = 1; n <= c.keep; ++n) text += inst.line(c.file, n) + "\r\n";
    writeFile(inst.file(c.file), text);
    RunOutcome run = runModule(inst.dir.path, "<Snap>x");
    ASSERT_EQ(run.frames.size(), 2u);
    const Frame& f = run.frames[0];
    EXPECT_EQ(f.row_(24), row80(std::string(c.name) +
                                " Not Readable, See Appendix for Assistance, Press <Enter> _")
                              .substr(0, 80));
    EXPECT_EQ(run.result.startedProgram, "KLGMMENU");
  }
}

TEST(StartUp, LongProgramInformationIsCutTo120LinesOnWriteBack) {
  Install inst;
  addStandIn(inst.dir.path, "KLGMMENU");
  inst.setLine("PROGINFO.KLG", 58, "9");  // above the 7 formats: back to 7, marked for rewriting
  inst.setLine("PROGINFO.KLG", 130, "extra");
  RunOutcome run = runModule(inst.dir.path, "<Esc><Enter>");
  EXPECT_EQ(run.result.startedProgram, "KLGMMENU");
  std::string text = readFile(inst.file("PROGINFO.KLG"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 120);
  EXPECT_EQ(inst.line("PROGINFO.KLG", 58), " 7");
  EXPECT_EQ(inst.line("PROGINFO.KLG", 100), stampFor(kTestDate));
}

TEST(StartUp, MissingPersonFileLeavesToTheModulesMenu) {
  Install inst;
  addStandIn(inst.dir.path, "KLGMMENU");
  fs::remove(inst.file("SAMPLE.PED"));
  RunOutcome run = runModule(inst.dir.path, "<Snap>x");
  ASSERT_EQ(run.frames.size(), 2u);
  bool found = false;
  // The message is accepted in any row, but find must return 0, so it has to begin in column 1.
  for (const auto& line : run.frames[0].lines)
    found |= line.find("* C:SAMPLE.PED NOT FOUND *  Press <Enter> _") == 0;
  EXPECT_TRUE(found);
  EXPECT_EQ(run.result.startedProgram, "KLGMMENU");
}

TEST(StartUp, DefaultFormatFromLine58) {
  struct Case {
    const char* line58;
    int current;
    const char* title;
    bool rewritten;
  } cases[] = {{"0", 7, "SAMPLE    ", false}, {"21", 7, "SAMPLE    ", false},
               {"x", 7, "SAMPLE    ", false}, {"", 7, "SAMPLE    ", false},
               {"3", 3, "GRP ONLY  ", false}, {"9", 7, "SAMPLE    ", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line58);
    Install inst;
    addStandIn(inst.dir.path, "KLGMMENU");
    inst.setLine("PROGINFO.KLG", 58, c.line58);
    std::string before = readFile(inst.file("PROGINFO.KLG"));
    RunOutcome run = runModule(inst.dir.path, "<Snap><Esc><Enter>");
    ASSERT_GE(run.frames.size(), 1u);
    expectScreen(run.frames[0], mainMenu(c.title, c.current));
    EXPECT_EQ(run.result.startedProgram, "KLGMMENU");
    if (c.rewritten) {
      EXPECT_EQ(inst.line("PROGINFO.KLG", 58), " 7");
    } else {
      EXPECT_EQ(readFile(inst.file("PROGINFO.KLG")), before);
    }
  }
}

TEST(StartUp, FewerFormatsThanTheDefaultMarksLine58) {
  Install inst;
  addStandIn(inst.dir.path, "KLGMMENU");
  runModule(inst.dir.path, "");  // creates the seven formats
  // Keeps the first five records, 510 bytes, so that the default of 7 no longer exists in the
  // file.
  std::string five = readFile(inst.file("FDRIVERS.KLG")).substr(0, 5 * 102);
  writeFile(inst.file("FDRIVERS.KLG"), five);
  inst.setLine("PROGINFO.KLG", 58, "7");
  RunOutcome run = runModule(inst.dir.path, "<Snap><Esc><Enter>");
  expectScreen(run.frames[0], mainMenu("GRP TYPE P", 5));
  // The current format falls to 5, the last one present, yet the value written back is 7. The
  // blank before it shows that the line was really rewritten.
  EXPECT_EQ(inst.line("PROGINFO.KLG", 58), " 7");
}

}  // namespace
