// klggedcom's branch and privacy options as a user gives them, with the
// exports read back by the 5.5.1 grammar check and by Gramps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

#include "family.h"
#include "support/e2e.h"
#include "validity.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Outcome {
  int status = -1;
  std::string out, err;
};

// The family installed in a sample installation, and klggedcom run on it
// with `args` after the shell words `env`.
struct FamilyInstall {
  klgtest::Install inst;
  klgtest::TempDir tmp;
  explicit FamilyInstall(gedtest::Db db = gedtest::familyFixture()) {
    klgtest::writeFile(inst.file("SAMPLE.PED"), db.pedBytes);
    klgtest::writeFile(inst.file("SAMPLE.GRP"), db.grpBytes);
    klgtest::writeFile(inst.file("SAMPLE.ADR"), db.adrBytes);
    const std::pair<int, size_t> counts[] = {{18, db.ped.size()}, {19, db.grp.size()}, {20, db.adr.size()}};
    for (auto [line, count] : counts) inst.setLine("SAMPLE.DBI", line, " " + std::to_string(count));
    inst.setLine("PROGINFO.KLG", 14, "LDS");
  }
  Outcome run(const std::string& args, const std::string& env = std::string("KLG_DATE=") + gedtest::kFamilyDate) const {
    std::string cmd = "env " + env + " timeout 20 " KLG_GEDCOM_PROGRAM " " + args + " '" + inst.dir.path +
                      "' >'" + tmp.file("out") + "' 2>'" + tmp.file("err") + "'";
    int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, klgtest::readFile(tmp.file("out")),
            klgtest::readFile(tmp.file("err"))};
  }
};

TEST(LivingProgram, UsageErrorsWriteNothing) {
  FamilyInstall f;
  std::string out = f.tmp.file("tree.ged");
  const std::pair<const char*, const char*> cases[] = {
      {"--selection --ancestors-of 9", "klggedcom: a branch of the family and the selection exclude each other: --selection\n"},
      {"--descendants-of 1 --selection", "klggedcom: a branch of the family and the selection exclude each other: --selection\n"},
      {"--private-living --exclude-living", "klggedcom: --private-living and --exclude-living exclude each other: --exclude-living\n"},
      {"--exclude-living --private-living", "klggedcom: --private-living and --exclude-living exclude each other: --private-living\n"},
      {"--ancestors-of x9", "klggedcom: option needs a PED record number: --ancestors-of\n"},
      {"--descendants-of -3", "klggedcom: option needs a PED record number: --descendants-of\n"},
      {"--ancestors-of ''", "klggedcom: option needs a PED record number: --ancestors-of\n"},
      {"--descendants-of 9.5", "klggedcom: option needs a PED record number: --descendants-of\n"},
  };
  for (const auto& [args, first] : cases) {
    Outcome r = f.run(std::string(args) + " -o '" + out + "'");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), first) << args;
    EXPECT_TRUE(has(r.err, "usage: klggedcom")) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_FALSE(klgtest::exists(out)) << args;
  }
  // The number is the option's last word: with none there is a usage error
  // before any folder is looked at.
  Outcome none = f.run("--ancestors-of");
  EXPECT_EQ(none.status, 2);
}

TEST(LivingProgram, ANumberThatNamesNoPersonIsOneLineAndNothingWritten) {
  gedtest::Db db = gedtest::familyFixture();
  db.ped.push_back(gedtest::Rec(klg::kPedLength, 0));  // record 13, empty
  db.ped.push_back(gedtest::person(14, 'M', "Otto", "", "ALDER"));
  db.build();
  FamilyInstall f(db);
  std::string out = f.tmp.file("tree.ged");
  for (const char* n : {"0", "13", "15", "32768", "000"}) {
    for (const char* option : {"--ancestors-of", "--descendants-of"}) {
      Outcome r = f.run(std::string("--descendants-of 1 ") + option + " " + n + " -o '" + out + "'");
      std::string shown = std::to_string(std::atoi(n));
      EXPECT_EQ(r.status, 1) << option << n;
      EXPECT_EQ(r.err, std::string("klggedcom: ") + option + " " + shown + ": no person has the record number " +
                           shown + "\n");
      EXPECT_FALSE(klgtest::exists(out)) << n;
      Outcome toStdout = f.run(std::string(option) + " " + n);
      EXPECT_EQ(toStdout.status, 1);
      EXPECT_EQ(toStdout.out, "");
    }
  }
  // The last record, beside the first past the count.
  Outcome last = f.run("--ancestors-of 14 --quiet");
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_TRUE(has(last.out, "0 @I14@ INDI\n"));
  EXPECT_FALSE(has(last.out, "0 @I1@ INDI\n"));
}

TEST(LivingProgram, TodayIsKlgDateOrTheClock) {
  FamilyInstall f;
  // Felix, born 1917, is living until 2027 and no longer in 2028.
  Outcome in2027 = f.run("--private-living --quiet", "KLG_DATE=12-31-2027");
  ASSERT_EQ(in2027.status, 0) << in2027.err;
  EXPECT_TRUE(has(gedtest::recordOf(in2027.out, "@I6@"), "1 NAME Living /ALDER/\n"));
  Outcome in2028 = f.run("--private-living --quiet", "KLG_DATE=01-01-2028");
  ASSERT_EQ(in2028.status, 0) << in2028.err;
  EXPECT_TRUE(has(gedtest::recordOf(in2028.out, "@I6@"), "1 NAME Felix /ALDER/\n"));
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  bool felixLiving = 1917 >= tm.tm_year + 1900 - 110;
  Outcome clock = f.run("--exclude-living --quiet", "-u KLG_DATE");
  ASSERT_EQ(clock.status, 0) << clock.err;
  EXPECT_EQ(has(clock.out, "@I6@"), !felixLiving);
  EXPECT_FALSE(has(clock.out, "@I9@"));
  // A KLG_DATE in another form is refused as the module refuses it, but
  // only where the living are asked about.
  Outcome bad = f.run("--exclude-living", "KLG_DATE=2027-06-15");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "klggedcom: KLG_DATE must be MM-DD-YYYY: 2027-06-15\n");
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(f.run("--quiet", "KLG_DATE=2027-06-15").status, 0);
}

TEST(LivingProgram, HelpSaysTheRuleWithAnExampleOfEachOption) {
  FamilyInstall f;
  Outcome help = f.run("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* part : {"A person is living when no death or burial date or place is recorded",
                           "minus 110 or later, or no such year is recorded at all", "KLG_DATE (MM-DD-YYYY)",
                           "  klggedcom --private-living -o", "  klggedcom --exclude-living -o",
                           "  klggedcom --ancestors-of 12 -o", "  klggedcom --descendants-of 3 "})
    EXPECT_TRUE(has(help.out, part)) << part;
}

TEST(LivingProgram, TheLivingOptionsCombineWithTheSelection) {
  FamilyInstall f;
  klgtest::writeFile(f.inst.file("SAMPLE.ARR"), std::string("\x09\x00\x03\x00\x05\x00", 6));
  Outcome r = f.run("--selection --private-living --quiet");
  ASSERT_EQ(r.status, 0) << r.err;
  gedtest::expectValidGedcom(r.out);
  EXPECT_TRUE(has(r.out, "0 @I9@ INDI\n1 NAME Living /ALDER/\n"));
  EXPECT_TRUE(has(r.out, "0 @I3@ INDI\n1 NAME Conrad /ALDER/\n"));
  EXPECT_TRUE(has(r.out, "0 @I5@ INDI\n1 NAME Egon /ALDER/\n"));
  EXPECT_FALSE(has(r.out, "@I1@"));
  // Egon's cabin is Ida's too.
  EXPECT_TRUE(has(r.out, "Old mill"));
  EXPECT_FALSE(has(r.out, "Lake cabin"));
}

size_t records(const std::string& ged, const std::string& tag) {
  size_t n = 0;
  for (const gedtest::Line& l : gedtest::parseLines(ged)) n += l.level == 0 && l.tag == tag;
  return n;
}

TEST(LivingProgram, TheSummaryCountsWhatWasWritten) {
  FamilyInstall f;
  const std::pair<const char*, size_t> runs[] = {{"--private-living", 12},
                                                 {"--exclude-living", 7},
                                                 {"--ancestors-of 9", 8},
                                                 {"--descendants-of 1 --exclude-living", 5}};
  for (const auto& [args, persons] : runs) {
    Outcome r = f.run(args);
    ASSERT_EQ(r.status, 0) << args << r.err;
    EXPECT_EQ(records(r.out, "INDI"), persons) << args;
    std::string summary = "klggedcom: " + std::to_string(persons) + " persons, " +
                          std::to_string(records(r.out, "FAM")) + " families, " +
                          std::to_string(records(r.out, "SOUR")) +
                          (records(r.out, "SOUR") == 1 ? " source" : " sources") + ", 0 warnings, ";
    EXPECT_EQ(r.err.substr(0, summary.size()), summary) << args << "\n" << r.err;
  }
}

// The 5.5.1 grammar check's complaints and verdict.
std::string grammarCheck(const std::string& ged) {
  std::string cmd = "timeout 100 perl -MGedcom -e '$g = Gedcom->new(gedcom_file => shift, grammar_version => \"5.5.1\");"
                    " print $g->validate ? \"VALID\\n\" : \"INVALID\\n\"' '" + ged + "' 2>&1";
  std::string result;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, p)) > 0;) result.append(buf, got);
    ::pclose(p);
  }
  return result;
}

bool haveProgram(const char* check) { return std::system(check) == 0; }

// Gramps imports the file; its report, and its tree as plain XML.
bool grampsImport(const klgtest::TempDir& tmp, const std::string& ged, std::string& report, std::string& xml) {
  std::string home = tmp.file("home");
  ::mkdir(home.c_str(), 0700);
  std::string cmd = "cd '" + tmp.path + "' && HOME='" + home + "' timeout 100 gramps -y -C T -i '" + ged +
                    "' -e tree.gramps >gramps.txt 2>&1 && gzip -dc tree.gramps >tree.xml";
  bool ok = std::system(cmd.c_str()) == 0;
  report = klgtest::readFile(tmp.file("gramps.txt"));
  xml = klgtest::readFile(tmp.file("tree.xml"));
  return ok;
}

TEST(LivingProgram, PrivateAndExcludedExportsReadCleanByTheGrammarCheckAndGramps) {
  bool perl = haveProgram("perl -MGedcom -e 1 2>/dev/null");
  bool gramps = haveProgram("command -v gramps >/dev/null 2>&1");
  if (!perl && !gramps) GTEST_SKIP() << "neither libgedcom-perl nor gramps is installed";
  gedtest::Db db = gedtest::familyFixture();
  db.ped[4].flag('D');  // Egon, inactive: his wife Lotte stays as a spouse of the line
  db.build();
  FamilyInstall f(db);
  struct Run {
    const char* args;
    std::vector<int> absent;
  };
  const Run runs[] = {{"--private-living --descendants-of 1 --skip-inactive", {5, 8, 11}},
                      {"--exclude-living", {6, 7, 9, 10, 12}},
                      {"--private-living", {}}};
  for (const auto& [args, absent] : runs) {
    klgtest::TempDir tmp;
    std::string ged = tmp.file("tree.ged");
    Outcome r = f.run(std::string(args) + " --quiet -o '" + ged + "'");
    ASSERT_EQ(r.status, 0) << args << r.err;
    EXPECT_EQ(r.err, "") << args;
    std::string text = klgtest::readFile(ged);
    gedtest::expectValidGedcom(text);
    for (int n = 1; n <= 12; ++n) {
      bool out = std::find(absent.begin(), absent.end(), n) != absent.end();
      EXPECT_EQ(has(text, "@I" + std::to_string(n) + "@"), !out) << args << ": " << n;
    }
    for (const auto& texts : {gedtest::livingTexts(), gedtest::livingStoredTexts()})
      for (const std::string& t : texts) EXPECT_FALSE(has(text, t)) << args << ": " << t;
    if (perl) {
      EXPECT_EQ(grammarCheck(ged), "VALID\n") << args;
    }
    if (!gramps) continue;
    std::string report, xml;
    ASSERT_TRUE(grampsImport(tmp, ged, report, xml)) << report;
    EXPECT_TRUE(has(report, "GEDCOM import report: No errors detected")) << report;
    EXPECT_FALSE(has(report, "Records not imported")) << report;
    // Gramps's handles are hex digits: only texts with letters are looked for.
    for (const std::string& t : gedtest::livingTexts())
      if (std::any_of(t.begin(), t.end(), ::isalpha)) {
        EXPECT_FALSE(has(xml, t)) << args << ": " << t;
      }
    EXPECT_EQ(has(xml, "<first>Living</first>"), has(args, "private")) << args;
    EXPECT_TRUE(has(xml, "<surname>ALDER</surname>")) << args;
  }
  if (!perl) GTEST_SKIP() << "libgedcom-perl is not installed: only Gramps read the exports";
  if (!gramps) GTEST_SKIP() << "gramps is not installed: only the grammar check read the exports";
}

}  // namespace
