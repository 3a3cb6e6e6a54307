/*
 * Checks the stored listing formats and the field catalog by calling the klg functions directly,
 * then comparing the module's memory, its screen and FDRIVERS.KLG. The Formats tests start from a
 * Drivers fixture, which writes the file, points the module at it and counts the records, so that
 * m.fmt.count is valid before a test picks m.fmt.current. Scripted keys answer the prompts, and
 * <Snap> keeps the screen as a frame while a function still waits for a key. The Catalog test sets
 * up its own installation and loads the catalog once per label style.
 */
#include <gtest/gtest.h>

#include "app/config.h"
#include "console/text.h"
#include "drivers/formats.h"
#include "support/e2e.h"

namespace {

using namespace klgtest;

// A module on a sample installation with a field-driver file of its own.
struct Drivers {
  // Records 1 to 7 are the built-in defaults and later ones come from custom(). The file and its
  // name in the configuration must both be in place before countFormats runs, because the count is
  // taken from them.
  explicit Drivers(const std::string& keys = "", int formats = 7) : sm(keys, inst.dir.path) {
    std::string file;
    for (int n = 1; n <= formats; ++n) file += n <= 7 ? klg::defaultDriverRecord(n) : custom(n);
    writeFile(inst.file("FDRIVERS.KLG"), file);
    klg::Module& m = sm.m();
    m.cfg.fileNames[klg::kFileDrivers] = "FDRIVERS.KLG";
    klg::countFormats(m);
  }
  // A record is 102 bytes: a title padded to 10, 90 one-character codes and CR LF. Here code 1 is
  // "A" and the other 89 are blank.
  static std::string custom(int n) {
    std::string title = "CUSTOM " + std::to_string(n);
    title.resize(10, ' ');
    return title + "A" + std::string(89, ' ') + "\r\n";
  }
  // Record n starts at byte (n - 1) * 102, so record 8 starts at 714. The file is read afresh, so
  // the result shows what is stored and not what the module holds in memory.
  std::string record(int n) { return readFile(inst.file("FDRIVERS.KLG")).substr((n - 1) * 102, 102); }
  // Must stay declared before sm: members are initialized in this order, and sm is built from the
  // path of inst.
  Install inst;
  ScriptedModule sm;
};

TEST(Formats, CountStopsAtTheFirstRecordWithATitleStartingWithNul) {
  Drivers d("", 9);
  EXPECT_EQ(d.sm.m().fmt.count, 9);
  std::string file = readFile(d.inst.file("FDRIVERS.KLG"));
  // Byte 4 * 102 = 408 is the first title byte of record 5. Records 6 to 9 remain in the file
  // behind it, but the count ends at 4.
  file[4 * 102] = '\0';
  writeFile(d.inst.file("FDRIVERS.KLG"), file);
  klg::countFormats(d.sm.m());
  EXPECT_EQ(d.sm.m().fmt.count, 4);
}

TEST(Formats, StoreWritesTitleCodesAndLineEnd) {
  Drivers d("", 8);
  klg::Module& m = d.sm.m();
  m.fmt.current = 8;
  klg::loadCurrentFormat(m);
  EXPECT_EQ(m.fmt.title, "CUSTOM 8  ");
  // The codes are numbered from 1. The short title is padded to 10, the empty code 1 is written as
  // one blank, "B" follows as code 2, and 87 blanks lead to code 90: 10 + 1 + 1 + 87 + 1 = 100
  // characters before the line end.
  m.fmt.title = "NEW";
  m.fmt.codes[2] = "B";
  m.fmt.codes[1] = "";
  m.fmt.codes[90] = "Z";
  klg::storeCurrentFormat(m);
  EXPECT_EQ(d.record(8), "NEW        B" + std::string(87, ' ') + "Z\r\n");
  EXPECT_EQ(readFile(d.inst.file("FDRIVERS.KLG")).size(), 8u * 102);
}

TEST(Formats, AddUpToTwentyThenRefuse) {
  // With 19 formats the first addFormat still fits and uses no key. Both scripted keys belong to
  // the refusal of the second one.
  Drivers d("<Snap><Enter>", 19);
  klg::Module& m = d.sm.m();
  klg::addFormat(m);
  EXPECT_EQ(m.fmt.count, 20);
  EXPECT_EQ(m.fmt.current, 20);
  EXPECT_EQ(m.fmt.title, "UNASSIGNED");
  EXPECT_EQ(d.record(20), "UNASSIGNED" + std::string(90, ' ') + "\r\n");
  klg::locate(m, 10, 5);
  klg::addFormat(m);
  EXPECT_EQ(m.fmt.count, 20);
  EXPECT_EQ(m.fmt.current, 20);
  auto frames = d.sm.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].row_(13), row80("Cannot exceed 20.  Press <Enter> _"));  // rows 11 and 12 empty
  EXPECT_EQ(frames[0].beeps, 1);
  // An unchanged size of 20 records shows that the refused call wrote nothing.
  EXPECT_EQ(readFile(d.inst.file("FDRIVERS.KLG")).size(), 20u * 102);
}

// Format 6 is refused without a question, so its script is empty. Format 8 may be erased: <Enter>
// confirms, "n" and <Esc> keep it, and a wrong key such as "x" beeps once and leaves the question
// open for the next key.
TEST(Formats, EraseRefusesProtectedFormatsAndBlanksOthers) {
  Drivers protectedOne("", 8);
  klg::Module& p = protectedOne.sm.m();
  p.fmt.current = 6;
  klg::eraseCurrentFormat(p);
  EXPECT_EQ(klg::screenRowText(p.screen(), 1), row80("Cannot ERASE format 6 "));
  EXPECT_EQ(p.screen().beeps, 1);
  EXPECT_EQ(protectedOne.record(6), klg::defaultDriverRecord(6));

  struct Case {
    const char* keys;
    bool erased;
    long beeps;
  } cases[] = {{"<Enter>", true, 0}, {"n", false, 0}, {"<Esc>", false, 0}, {"x<Enter>", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Drivers d(c.keys, 9);
    klg::Module& m = d.sm.m();
    m.fmt.current = 8;
    klg::eraseCurrentFormat(m);
    EXPECT_EQ(klg::screenRowText(m.screen(), 2).substr(0, 57),
              "Are you sure you want to ERASE 8 ? ( <Enter>=Yes, N=No ) ");
    EXPECT_EQ(d.record(8), c.erased ? "UNASSIGNED" + std::string(90, ' ') + "\r\n" : Drivers::custom(8));
    // An erased record keeps its place under the title UNASSIGNED, which does not start with NUL,
    // so the count stays 9.
    EXPECT_EQ(m.fmt.count, 9);
    EXPECT_EQ(m.screen().beeps, c.beeps);
  }
}

// Format 9 lies beyond the seven stored ones. The refusal waits for <Enter> and leaves the title
// of format 7, loaded just before, in memory.
TEST(Formats, LoadOrRefuseKeepsTheFormatInMemoryBeyondTheCount) {
  Drivers d("<Snap><Enter>", 7);
  klg::Module& m = d.sm.m();
  m.fmt.current = 7;
  klg::loadCurrentFormat(m);
  m.fmt.current = 9;
  klg::loadOrRefuseCurrentFormat(m);
  EXPECT_EQ(m.fmt.title, "SAMPLE    ");
  auto frames = d.sm.frames();
  EXPECT_EQ(frames[0].row_(3), row80("Record not yet in file. Press <Enter> _"));
}

// The style picks the labels of entries 27, 28 and 31, and "XYZ" stands for a style with no labels
// of its own. Entry 62 shows the second user label except under LDS, which puts a fixed label
// there.
TEST(Catalog, BuiltInEntriesFollowTheLabelStyleAndUserLabels) {
  struct Case {
    const char* style;
    const char* e27;
    const char* e28;
    const char* e31;
    const char* e62;
  } cases[] = {
      {"LDS", "Baptz-Date|              11A\\        \\ ", "Chr-Date  |              11A\\        \\ ",
       "Chr-St/Country |         15A\\            \\ ", "SldParDate|              11A\\        \\ "},
      {"CHR", "Rel-Date-1|              11A\\        \\ ", "Chr-Date  |              11A\\        \\ ",
       "Chr-St/Country |         15A\\            \\ ", "UserLabel1|              11A\\        \\ "},
      {"XYZ", "Rel-Date-1|              11A\\        \\ ", "Rel-Date-2|              11A\\        \\ ",
       "Rel-St/Country|          15A\\            \\ ", "UserLabel1|              11A\\        \\ "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Install inst;
    ScriptedModule sm("", inst.dir.path);
    klg::Module& m = sm.m();
    m.cfg.fileNames[klg::kFileCatalog] = "KLGSPCFT.KLG";
    m.cfg.religiousStyle = c.style;
    m.cfg.userLabels[0] = "A LONG PED LABEL TEXT";
    m.cfg.userLabels[1] = "UserLabel1xyz";
    m.cfg.userLabels[7] = "Adr1";
    klg::loadFieldCatalog(m);
    const auto& e = m.cat.entry;
    EXPECT_EQ(e[27], c.e27);
    EXPECT_EQ(e[28], c.e28);
    EXPECT_EQ(e[31], c.e31);
    EXPECT_EQ(e[62], c.e62);
    // Two separate runs of entries carry one series of numbers: 12 to 20 hold Ch#01 to Ch#09, and
    // 43 to 53 go on with Ch#10 to Ch#20. The ends of both runs are checked.
    EXPECT_EQ(e[12], "Ch#01|                   06N##### ");
    EXPECT_EQ(e[20], "Ch#09|                   06N##### ");
    EXPECT_EQ(e[43], "Ch#10|                   06N##### ");
    EXPECT_EQ(e[53], "Ch#20|                   06N##### ");
    EXPECT_EQ(e[12].size(), 34u);
    // The label column is 14 wide here, so a longer user label is cut to "A LONG PED LAB" and the
    // short "Adr1" is padded. Entry 62 has a column of 10, which turns "UserLabel1xyz" into
    // "UserLabel1".
    EXPECT_EQ(e[61], "A LONG PED LAB|          15A\\            \\ ");
    EXPECT_EQ(e[68], "Adr1          |          15A\\            \\ ");
    // Other entries come from the file without the first three and last characters.
    std::string line5 = inst.line("KLGSPCFT.KLG", 5);
    EXPECT_EQ(e[5], line5.substr(3, line5.size() - 4));
  }
}

}  // namespace
