#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "fixture.h"
#include "support/e2e.h"
#include "validity.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Status stays -1 when the shell did not exit normally. A program that hangs is ended by timeout
// after 20 seconds, and then status is 124, the exit code of timeout itself.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// klggedcom as a user starts it, in `dir`, with its output and errors kept.
ProgramRun klggedcom(const klgtest::TempDir& tmp, const std::string& args, const std::string& env = "") {
  // Both names are the same for every run in one folder, so a later run overwrites them. The texts
  // are therefore read into the result before returning.
  std::string outFile = tmp.file("stdout.txt"), errFile = tmp.file("stderr.txt");
  // The command is plain shell text. `env` stands in front of timeout, so it can hold an
  // assignment, a `cd ... &&`, a `ulimit ... &&` or a whole background command ending in `&`.
  // `args` is pasted in unquoted: callers quote their own paths, and "a b" arrives as two
  // arguments.
  std::string cmd = env + " timeout 20 " KLG_GEDCOM_PROGRAM " " + args + " >'" + outFile + "' 2>'" + errFile + "'";
  int rc = std::system(cmd.c_str());
  ProgramRun r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = klgtest::readFile(outFile);
  r.err = klgtest::readFile(errFile);
  return r;
}

// The fixture's record files in a sample installation, with their counts.
void installFixture(const klgtest::Install& inst, const gedtest::Db& db) {
  // The byte strings are those of the last Db::build(); records changed after it would not reach
  // the files, while the counts below are taken from the vectors.
  klgtest::writeFile(inst.file("SAMPLE.PED"), db.pedBytes);
  klgtest::writeFile(inst.file("SAMPLE.GRP"), db.grpBytes);
  klgtest::writeFile(inst.file("SAMPLE.ADR"), db.adrBytes);
  inst.setLine("SAMPLE.DBI", 18, " " + std::to_string(db.ped.size()));
  inst.setLine("SAMPLE.DBI", 19, " " + std::to_string(db.grp.size()));
  inst.setLine("SAMPLE.DBI", 20, " " + std::to_string(db.adr.size()));
  // Nothing of db.source is written to the installation, so the style that the fixture sets there
  // has to be set here again for the program to see it.
  inst.setLine("PROGINFO.KLG", 14, "LDS");
}

// Packs each number as two bytes, low byte first, with nothing between them: 3 becomes 03 00 and
// 300 becomes 2C 01. Bits above the lowest 16 are dropped.
std::string arrOf(const std::vector<int>& numbers) {
  std::string out;
  for (int n : numbers) {
    out += static_cast<char>(n & 0xff);
    out += static_cast<char>((n >> 8) & 0xff);
  }
  return out;
}

// The fixture installed, and a folder for the runs' files.
struct Installed {
  // The members are declared below but are constructed before this body runs, so inst already has
  // its sample files when the fixture overwrites them.
  Installed() { installFixture(inst, gedtest::fullFixture()); }
  klgtest::Install inst;
  klgtest::TempDir tmp;
  // Quoted for the shell, ready to be appended to the arguments of klggedcom().
  std::string folder() const { return "'" + inst.dir.path + "'"; }
};

bool haveGramps() { return std::system("command -v gramps >/dev/null 2>&1") == 0; }

const char* kDumpScript = R"PY(
import gzip, sys, xml.etree.ElementTree as ET
ns = {'g': 'http://gramps-project.org/xml/1.7.1/'}
root = ET.parse(gzip.open(sys.argv[1])).getroot()
def q(t): return '{http://gramps-project.org/xml/1.7.1/}' + t
by = {}
for el in root.iter():
    h = el.get('handle')
    if h: by[h] = el
def ident(h): return by[h].get('id') if h in by else '?'
def text(el, tag):
    c = el.find(q(tag)); return c.text if c is not None and c.text else ''
def date(el):
    for t in ('dateval', 'datestr', 'daterange', 'datespan'):
        d = el.find(q(t))
        if d is not None:
            if t == 'daterange': return 'range ' + d.get('start', '') + '-' + d.get('stop', '')
            if t == 'datespan': return 'span ' + d.get('start', '') + '-' + d.get('stop', '')
            return (d.get('type', '') + ' ' + d.get('val', '')).strip()
    return ''
def hierarchy(h):
    out = []
    while h in by:
        pl = by[h]; n = pl.find(q('pname'))
        loc = pl.find(q('location'))
        parts = ' '.join(k + '=' + loc.get(k) for k in ('street', 'locality', 'city', 'state', 'postal', 'country')
                         if loc is not None and loc.get(k))
        out.append((n.get('value') if n is not None else '') + ' (' + pl.get('type', '') + ')' +
                   (' [' + parts + ']' if parts else ''))
        r = pl.find(q('placeref')); h = r.get('hlink') if r is not None else None
    return ' < '.join(out)
def place(el):
    p = el.find(q('place'))
    if p is None: return ''
    return hierarchy(p.get('hlink'))
def notes(el):
    return ['note: ' + text(by[n.get('hlink')], 'text').replace('\n', ' | ') for n in el.findall(q('noteref'))]
def cites(el):
    out = []
    for c in el.findall(q('citationref')):
        s = by[c.get('hlink')].find(q('sourceref'))
        out.append('source: ' + text(by[s.get('hlink')], 'stitle'))
    return out
def event(h):
    e = by[h]
    parts = [text(e, 'type'), date(e), place(e), text(e, 'description')]
    for a in e.findall(q('attribute')): parts.append(a.get('type') + '=' + a.get('value'))
    return ' ; '.join(parts) + ''.join(' {' + n + '}' for n in notes(e))
res = root.find(q('header')).find(q('researcher'))
if res is not None: print('researcher', text(res, 'resname'))
for p in root.iter(q('person')):
    n = p.find(q('name'))
    print('person', p.get('id'), text(p, 'gender'), text(n, 'first'), '/' + text(n, 'surname') + '/')
    for e in p.findall(q('eventref')): print('  event', event(e.get('hlink')))
    for a in p.findall(q('attribute')): print('  attribute', a.get('type') + '=' + a.get('value'))
    for l in p.findall(q('lds_ord')):
        t = l.find(q('temple')); f = l.find(q('sealed_to'))
        st = l.find(q('status'))
        print('  lds', l.get('type'), date(l), t.get('val') if t is not None else '', place(l),
              ident(f.get('hlink')) if f is not None else '', 'status=' + st.get('val') if st is not None else '')
    for c in p.findall(q('childof')): print('  childof', ident(c.get('hlink')))
    for c in p.findall(q('parentin')): print('  parentin', ident(c.get('hlink')))
    for s in notes(p) + cites(p): print('  ' + s)
    for a in p.findall(q('address')): print('  address', text(a, 'street'))
for f in root.iter(q('family')):
    fa = f.find(q('father')); mo = f.find(q('mother'))
    print('family', f.get('id'), 'father', ident(fa.get('hlink')) if fa is not None else '-',
          'mother', ident(mo.get('hlink')) if mo is not None else '-',
          'children', ','.join(ident(c.get('hlink')) for c in f.findall(q('childref'))))
    for e in f.findall(q('eventref')): print('  event', event(e.get('hlink')))
    for l in f.findall(q('lds_ord')):
        t = l.find(q('temple')); st = l.find(q('status'))
        print('  lds', l.get('type'), date(l), t.get('val') if t is not None else '',
              'status=' + st.get('val') if st is not None else '')
for s in root.iter(q('source')): print('source', s.get('id'), text(s, 'stitle'))
)PY";

// Gramps imports the file and writes its XML; its import report and a
// flat listing of the XML come back.
bool grampsReadBack(const klgtest::TempDir& tmp, const std::string& ged, std::string& report,
                    std::string& listing) {
  // Gramps gets a home folder inside the temporary folder, so the tree T it creates does not mix
  // with the trees of whoever runs the tests.
  std::string home = tmp.file("home");
  ::mkdir(home.c_str(), 0700);
  klgtest::writeFile(tmp.file("dump.py"), kDumpScript);
  std::string cmd = "cd '" + tmp.path + "' && HOME='" + home + "' timeout 100 gramps -y -C T -i '" + ged +
                    "' -e out.gramps >gramps.txt 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  // Set before the script runs, so that a failing script still leaves the import text for the
  // caller's failure message.
  report = klgtest::readFile(tmp.file("gramps.txt"));
  std::string list = "python3 '" + tmp.file("dump.py") + "' '" + tmp.file("out.gramps") + "' >'" +
                     tmp.file("listing.txt") + "' 2>&1";
  if (std::system(list.c_str()) != 0) return false;
  listing = klgtest::readFile(tmp.file("listing.txt"));
  return true;
}

// The lines of the listing from one person's or family's line to the next.
std::string entry(const std::string& listing, const std::string& head) {
  // The blank after the head keeps "person I0001" from matching a longer number that starts the
  // same way. The first match counts, and an unknown head gives an empty string.
  size_t at = listing.find(head + " ");
  if (at == std::string::npos) return "";
  size_t end = at;
  // Moves from newline to newline as long as the next line starts with a blank, that is, belongs
  // to the same entry. The result ends before the last newline, so a caller that wants to match
  // "\n" after the final line must add it.
  do {
    end = listing.find('\n', end + 1);
  } while (end != std::string::npos && end + 2 < listing.size() && listing[end + 1] == ' ');
  return listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(Program, GrampsReadsTheFixtureWithoutErrorsOrWarnings) {
  if (!haveGramps()) GTEST_SKIP() << "gramps is not installed: the read-back is not checked";
  Installed f;
  klgtest::TempDir& tmp = f.tmp;
  std::string ged = tmp.file("fixture.ged");
  ProgramRun r = klggedcom(tmp, "-o '" + ged + "' " + f.folder());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(has(r.err, "lists child PED 10")) << r.err;
  std::string report, listing;
  ASSERT_TRUE(grampsReadBack(tmp, ged, report, listing)) << report << listing;
  // Between the import's first line and the export's, only its progress
  // and the one report line: no line it could not use, no warning.
  size_t from = report.find("Importing: "), to = report.find("Exporting: ");
  ASSERT_NE(from, std::string::npos) << report;
  ASSERT_NE(to, std::string::npos) << report;
  std::string import = report.substr(from, to - from), plain;
  for (size_t i = 0; i < import.size(); ++i) {
    if (i + 2 < import.size() && isdigit(import[i]) && isdigit(import[i + 1]) && import[i + 2] == '%') {
      i += 2;
    } else if (i + 3 < import.size() && import.compare(i, 4, "100%") == 0) {
      i += 3;
    } else if (import[i] != '\r') {
      plain += import[i];
    }
  }
  EXPECT_EQ(plain.substr(plain.find('\n') + 1), "GEDCOM import report: No errors detected \n") << report;

  EXPECT_TRUE(has(listing, "researcher Margaret HALL\n")) << listing;
  std::string p1 = entry(listing, "person I0001");
  EXPECT_TRUE(has(p1, "person I0001 M John Édouard /MÜLLER/\n")) << listing;
  // Each place part in its jurisdiction, the county left empty.
  EXPECT_TRUE(has(p1, "event Birth ; 1850-03-15 ; Zürich (City) < Switzerland (State) ;")) << p1;
  EXPECT_TRUE(has(p1, "event Death ; about 1920 ; Bern (City) < Switzerland (State) ;")) << p1;
  EXPECT_TRUE(has(p1, "event Christening ; 1850-04-01 ; Zürich (City) < Switzerland (State) ;")) << p1;
  EXPECT_TRUE(has(p1, "event Burial ; about 1920 ; Bern (City) ;")) << p1;
  EXPECT_TRUE(has(p1, "event Residence ;  ; Bahnhofstrasse 1, Zürich, 8001, Switzerland (Address) "
                      "[street=Bahnhofstrasse 1 city=Zürich postal=8001 country=Switzerland] ;  ; "
                      "Phone=+41 44 1234 {note: John Müller | RELATIONSHIP: Cousin}")) << p1;
  EXPECT_TRUE(has(p1, "event Residence ;  ; Lake Road 5 (Address) [street=Lake Road 5] ;  {note: Summer house}")) << p1;
  EXPECT_TRUE(has(p1, "attribute OCCUPATION=Farmer")) << p1;
  EXPECT_TRUE(has(p1, "lds sealed_to_parents 1900 SLAKE")) << p1;
  EXPECT_TRUE(has(p1, "lds endowment 1901 LOGAN")) << p1;
  EXPECT_TRUE(has(p1, "lds baptism 1858")) << p1;
  EXPECT_TRUE(has(p1, "note: Other Marriages: None known")) << p1;
  EXPECT_TRUE(has(p1, "note: Necessary Explanations: Names as in the register")) << p1;
  EXPECT_TRUE(has(p1, "source: Parish register of St. Peter and the family bible")) << p1;
  std::string p2 = entry(listing, "person I0002");
  EXPECT_TRUE(has(p2, "person I0002 F Änne /PEÑA/")) << listing;
  EXPECT_TRUE(has(p2, "event Birth ; 1852-12-02 ;")) << p2;
  EXPECT_TRUE(has(p2, "lds endowment 1903  NAUVOO OLD")) << p2;
  EXPECT_TRUE(has(entry(listing, "person I0011"), "attribute OCCUPATION=Café owner")) << listing;
  EXPECT_TRUE(has(entry(listing, "person I0007"), "event Birth ; (early 1860) ;")) << listing;
  EXPECT_TRUE(has(entry(listing, "person I0008"), "event Birth ; before 1885 ;")) << listing;
  for (int n = 1; n <= 11; ++n) {
    char id[8];
    std::snprintf(id, sizeof id, "I%04d", n);
    EXPECT_TRUE(has(listing, std::string("person ") + id + " ")) << id;
  }
  // The families with their parents and children and the marriages.
  std::string lines;
  for (size_t at = listing.find("family "); at != std::string::npos; at = listing.find("\nfamily ", at + 1)) {
    size_t start = listing[at] == '\n' ? at + 1 : at;
    lines += entry(listing, listing.substr(start, listing.find(' ', start + 7) - start)) + "\n";
  }
  EXPECT_TRUE(has(lines, "father I0001 mother I0002 children I0003,I0004,I0009\n"
                         "  event Marriage ; 1875-06-01 ; Bern (City) < Switzerland (State) ;")) << lines;
  EXPECT_TRUE(has(lines, "lds sealed_to_spouse 1902 SGEOR")) << lines;
  EXPECT_TRUE(has(lines, "father I0001 mother I0005 children I0006\n  event Marriage ; 1890 ;")) << lines;
  EXPECT_TRUE(has(lines, "father - mother I0007 children I0008\n")) << lines;
  EXPECT_TRUE(has(lines, "father I0011 mother - children I0010\n")) << lines;
  EXPECT_TRUE(has(listing, "source S0004 Parish register of St. Peter and the family bible")) << listing;
}

// The damage adds up: first the .PED file goes, then the .DBI, then most of PROGINFO.KLG. Each
// message names the newest fault although the older ones remain, which fixes the order of reading
// as PROGINFO.KLG, .DBI, .PED.
TEST(Program, MissingInstallationIsOneLineAndNothingWritten) {
  klgtest::TempDir empty, tmp;
  std::string out = tmp.file("out.ged");
  ProgramRun r = klggedcom(tmp, "-o '" + out + "' '" + empty.path + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "klggedcom: cannot read the installation in " + empty.path + ": PROGINFO.KLG: not found\n");
  EXPECT_FALSE(klgtest::exists(out));
  // A database whose .DBI or .PED file is missing, and a short PROGINFO.KLG.
  klgtest::Install inst;
  ::unlink(inst.file("SAMPLE.PED").c_str());
  r = klggedcom(tmp, "'" + inst.dir.path + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(has(r.err, "C:SAMPLE.PED: not found\n")) << r.err;
  ::unlink(inst.file("SAMPLE.DBI").c_str());
  r = klggedcom(tmp, "'" + inst.dir.path + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "C:SAMPLE.DBI: not found\n")) << r.err;
  std::string pi = klgtest::readFile(inst.file("PROGINFO.KLG"));
  // Keeps only the first line with its line end, so the file exists but is too short.
  klgtest::writeFile(inst.file("PROGINFO.KLG"), pi.substr(0, pi.find("\r\n") + 2));
  r = klggedcom(tmp, "'" + inst.dir.path + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "PROGINFO.KLG: too short (fewer than 120 lines)\n")) << r.err;
}

TEST(Program, UsageErrorsHelpAndVersion) {
  klgtest::TempDir tmp;
  for (const char* args : {"--bogus", "-o", "a b", "-x"}) {
    ProgramRun r = klggedcom(tmp, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(has(r.err, "usage: klggedcom")) << args;
    EXPECT_EQ(r.out, "") << args;
  }
  ProgramRun help = klggedcom(tmp, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(has(help.out, "usage: klggedcom [--selection | --ancestors-of N | --descendants-of N]\n"
                            "                 [--private-living | --exclude-living] [--skip-inactive] [--day-first]\n"
                            "                 [--quiet] [-o FILE] [FOLDER]\n"));
  ProgramRun version = klggedcom(tmp, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("klggedcom ", 0), 0u);
}

TEST(Program, FindsTheDatabaseAsTheModuleDoesAndChangesNothing) {
  // The database on drive D: in a folder, its files named in lower case.
  klgtest::Install inst;
  gedtest::Db db = gedtest::fullFixture();
  installFixture(inst, db);
  std::string dos = inst.file("dos");
  ::mkdir(dos.c_str(), 0755);
  ::mkdir((dos + "/data").c_str(), 0755);
  for (const char* ext : {"PED", "GRP", "ADR", "DBI"}) {
    std::string lower = ext;
    // This shift is right for capital letters only, which is all that the four extensions contain.
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    ::rename(inst.file(std::string("SAMPLE.") + ext).c_str(), (dos + "/data/sample." + lower).c_str());
  }
  inst.setLine("PROGINFO.KLG", 2, "D:");
  inst.setLine("PROGINFO.KLG", 82, "\\DATA\\");
  // No date stamp is needed: line 100 is not today's.
  inst.setLine("PROGINFO.KLG", 100, "");
  // Both snapshots are taken after the last change to the set-up. The program's captured output
  // goes to a separate temporary folder, since it would otherwise show up as a change.
  auto before = klgtest::snapshot(inst.dir.path);
  auto beforeData = klgtest::snapshot(dos + "/data");
  klgtest::TempDir tmp;
  // No folder is given, so the program has to take the installation from its working directory,
  // which the cd sets. --quiet must also silence the warning about person 10.
  ProgramRun r = klggedcom(tmp, "--quiet", "cd '" + inst.dir.path + "' && KLG_DRIVE_D='" + dos + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  gedtest::expectValidGedcom(r.out);
  EXPECT_TRUE(has(r.out, "1 NAME John Édouard /MÜLLER/\n"));
  EXPECT_EQ(klgtest::snapshot(inst.dir.path), before);
  EXPECT_EQ(klgtest::snapshot(dos + "/data"), beforeData);
  // Shows that the snapshot really saw the four data files, so the equality above is not one of
  // two empty results.
  EXPECT_EQ(beforeData.size(), 4u);
}

TEST(Program, SelectionFileAndInactiveRecords) {
  Installed f;
  klgtest::Install& inst = f.inst;
  klgtest::TempDir& tmp = f.tmp;
  // No selection file: nothing to export from.
  ProgramRun none = klggedcom(tmp, "--selection '" + inst.dir.path + "'");
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(has(none.err, "C:SAMPLE.ARR: not found\n")) << none.err;
  // The reader stops at the first number below 1.
  klgtest::writeFile(inst.file("SAMPLE.ARR"), arrOf({3, 8, 1, 0, 2}));
  // The file holds 3, 8, 1, 0, 2: the first three are exported, the 0 ends the list, and the 2
  // behind it is never reached.
  ProgramRun r = klggedcom(tmp, "--selection '" + inst.dir.path + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  gedtest::expectValidGedcom(r.out);
  for (int n = 1; n <= 11; ++n) {
    bool wanted = n == 1 || n == 3 || n == 8;
    EXPECT_EQ(has(r.out, "0 @I" + std::to_string(n) + "@ INDI\n"), wanted) << n;
  }
  // Person 2 is the wife of 1 and the mother of 3, both selected. The export must hold neither her
  // record nor a pointer to it.
  EXPECT_FALSE(has(r.out, "@I2@"));
  ProgramRun inactive = klggedcom(tmp, "--skip-inactive '" + inst.dir.path + "'");
  ASSERT_EQ(inactive.status, 0) << inactive.err;
  gedtest::expectValidGedcom(inactive.out);
  // Person 9 carries the flag D. The search is for the bare identifier, so it also covers a child
  // line in the family of persons 1 and 2.
  EXPECT_FALSE(has(inactive.out, "@I9@"));
  EXPECT_TRUE(has(inactive.out, "0 @I8@ INDI\n"));
}

TEST(Program, DayFirstReadsDayMonthYear) {
  Installed f;
  ProgramRun r = klggedcom(f.tmp, "--day-first --quiet " + f.folder());
  ASSERT_EQ(r.status, 0);
  // 03-15-1850 is no day-first date; 12/2/1852 is 12 February.
  EXPECT_TRUE(has(r.out, "1 BIRT\n2 DATE (03-15-1850)\n"));
  // Without the option the same text, 12/2/1852, is read month first and gives 2 December, as the
  // Gramps test expects.
  EXPECT_TRUE(has(r.out, "1 BIRT\n2 DATE 12 FEB 1852\n"));
}

// A tmpfs of 256 KiB stands in for the full disk, and the installation is made large enough to
// overflow it. The old export must survive unchanged.
TEST(Program, FullDiskLeavesTheOldFileAndNoTemporary) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: no tmpfs can be mounted for the full disk";
  klgtest::Install inst(3000);
  klgtest::TempDir tmp;
  std::string mnt = tmp.file("small");
  ::mkdir(mnt.c_str(), 0755);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "tmpfs could not be mounted";
  std::string old = "0 HEAD\nthe old export\n0 TRLR\n";
  klgtest::writeFile(mnt + "/family.ged", old);
  ProgramRun r = klggedcom(tmp, "--quiet -o '" + mnt + "/family.ged' '" + inst.dir.path + "'");
  // The folder and the old file are read while the tmpfs is mounted, because its contents vanish
  // with the umount. The checks come after it, so no failed check can leave the mount behind.
  auto left = klgtest::snapshot(mnt);
  std::string kept = klgtest::readFile(mnt + "/family.ged");
  ::umount(mnt.c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "klggedcom: " + mnt + "/family.ged: disk full\n");
  EXPECT_EQ(kept, old);
  EXPECT_EQ(left.size(), 1u);
  // With a size of 1, this proves that the old export is the only file left and no partial one
  // lies beside it.
  EXPECT_EQ(left.count("family.ged"), 1u);
}

// Needs no root rights, unlike the full disk. The limit is set in the shell that starts the
// program and ends with it, so the test process keeps its own. Exceeding a file size limit raises
// SIGXFSZ, which by default kills a process; status 1 with a message shows that the program
// handled the failure itself.
TEST(Program, FileSizeLimitLeavesTheOldFileAndNoTemporary) {
  klgtest::Install inst(300);
  klgtest::TempDir tmp;
  std::string out = tmp.file("family.ged");
  std::string old = "0 HEAD\nthe old export\n0 TRLR\n";
  klgtest::writeFile(out, old);
  // The export of 300 persons passes 64 KiB; the limit is met at its first hand-over.
  ProgramRun r = klggedcom(tmp, "--quiet -o '" + out + "' '" + inst.dir.path + "'",
                           "ulimit -f 64 &&");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "klggedcom: " + out + ": disk full\n");
  EXPECT_EQ(klgtest::readFile(out), old);
  EXPECT_FALSE(klgtest::exists(out + ".klgtmp"));
}

TEST(Program, OutputFileReplacedWhenAllIsWritten) {
  Installed f;
  std::string out = f.tmp.file("family.ged");
  klgtest::writeFile(out, "old");
  ProgramRun r = klggedcom(f.tmp, "--quiet -o '" + out + "' " + f.folder());
  ASSERT_EQ(r.status, 0) << r.err;
  // A second run to standard output gives the text to compare with. The two must agree byte for
  // byte, and the check for person 11 makes sure that they are not both empty.
  ProgramRun to = klggedcom(f.tmp, "--quiet " + f.folder());
  EXPECT_TRUE(has(to.out, "0 @I11@ INDI\n"));
  EXPECT_EQ(klgtest::readFile(out), to.out);
  EXPECT_FALSE(klgtest::exists(out + ".klgtmp"));
}

TEST(Program, APipeOrALinkAsTheOutputStaysWhatItIs) {
  Installed f;
  ProgramRun plain = klggedcom(f.tmp, "--quiet " + f.folder());
  ASSERT_EQ(plain.status, 0);
  // A named pipe is written through, never renamed over.
  std::string fifo = f.tmp.file("pipe"), copy = f.tmp.file("copy.ged");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader is started in the background first, because opening a pipe for writing waits until
  // someone opens it for reading. Its own timeout of 5 seconds ends it if nothing comes.
  ProgramRun piped = klggedcom(f.tmp, "--quiet -o '" + fifo + "' " + f.folder(),
                               "timeout 5 cat '" + fifo + "' >'" + copy + "' & ");
  EXPECT_EQ(piped.status, 0) << piped.err;
  struct stat st {};
  // lstat looks at the name itself. For the link below this matters: stat would follow it and
  // report the target, a regular file.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // The program can end before the background reader has written everything, so the copy is polled
  // up to 100 times at 20 ms, about 2 seconds in all.
  for (int i = 0; i < 100 && klgtest::readFile(copy).size() < plain.out.size(); ++i) ::usleep(20000);
  EXPECT_EQ(klgtest::readFile(copy), plain.out);
  // A link: the file it names is replaced, the link stays.
  std::string target = f.tmp.file("target.ged"), link = f.tmp.file("link.ged");
  klgtest::writeFile(target, "old");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ProgramRun linked = klggedcom(f.tmp, "--quiet -o '" + link + "' " + f.folder());
  EXPECT_EQ(linked.status, 0) << linked.err;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(klgtest::readFile(target), plain.out);
}

}  // namespace

namespace {

TEST(Program, InstalledWithTheOtherProgramsAndItsManualPage) {
  klgtest::TempDir prefix;
  // The build folder is taken to be the program's own folder: its path up to the last slash.
  // `cmake --install` needs the install script there, so moving the program to a subfolder of the
  // build would break this.
  std::string build = std::string(KLG_GEDCOM_PROGRAM).substr(0, std::string(KLG_GEDCOM_PROGRAM).rfind('/'));
  std::string cmd = "cmake --install '" + build + "' --prefix '" + prefix.path + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string program = prefix.file("bin/klggedcom");
  EXPECT_EQ(::access(program.c_str(), X_OK), 0);
  klgtest::TempDir tmp;
  std::string out = tmp.file("v.txt");
  EXPECT_EQ(std::system(("'" + program + "' --version >'" + out + "'").c_str()), 0);
  EXPECT_EQ(klgtest::readFile(out).rfind("klggedcom ", 0), 0u);
  std::string page = prefix.file("share/man/man1/klggedcom.1");
  ASSERT_TRUE(klgtest::exists(page));
  // Placed after the checks of the program and the page file, so these still count on a machine
  // without man.
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "no man program to show the page";
  std::string shown = tmp.file("man.txt");
  // A fixed width makes the page's layout independent of the terminal the tests run in.
  ASSERT_EQ(std::system(("MANWIDTH=80 man -l '" + page + "' >'" + shown + "' 2>&1").c_str()), 0);
  std::string text = klgtest::readFile(shown);
  for (const char* part : {"SYNOPSIS", "EXIT STATUS", "--selection", "--skip-inactive", "KLGGEDCOM(1)"})
    EXPECT_TRUE(has(text, part)) << part;
}

}  // namespace

namespace {

// Every name in a folder, hidden ones too, with the bytes of each file.
std::map<std::string, std::string> everything(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    out[entry.path().filename().string()] = entry.is_regular_file() ? klgtest::readFile(entry.path().string()) : "";
  return out;
}

TEST(Program, NeverWritesOverAFileOfTheInstallation) {
  Installed f;
  klgtest::Install& inst = f.inst;
  klgtest::writeFile(inst.file("SAMPLE.ARR"), arrOf({1, 2}));
  ASSERT_EQ(::mkdir(inst.file("sub").c_str(), 0755), 0);
  auto before = everything(inst.dir.path);
  const struct {
    const char* file;
    const char* module;  // as the installation names it
  } files[] = {{"PROGINFO.KLG", "PROGINFO.KLG"}, {"SAMPLE.DBI", "C:SAMPLE.DBI"}, {"SAMPLE.PED", "C:SAMPLE.PED"},
               {"SAMPLE.GRP", "C:SAMPLE.GRP"},   {"SAMPLE.ADR", "C:SAMPLE.ADR"}, {"SAMPLE.ARR", "C:SAMPLE.ARR"}};
  for (const auto& file : files) {
    std::string lower = file.file;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string link = f.tmp.file("link.ged"), hard = f.tmp.file("hard.ged");
    ::unlink(link.c_str());
    ::unlink(hard.c_str());
    ASSERT_EQ(::symlink(inst.file(file.file).c_str(), link.c_str()), 0);
    ASSERT_EQ(::link(inst.file(file.file).c_str(), hard.c_str()), 0);
    for (const std::string& target : {inst.file(file.file), inst.file(lower), link, hard, inst.file("sub/../") + file.file}) {
      ProgramRun r = klggedcom(f.tmp, "--selection -o '" + target + "' " + f.folder());
      EXPECT_EQ(r.status, 1) << target;
      EXPECT_EQ(r.out, "") << target;
      EXPECT_EQ(r.err, "klggedcom: " + target + ": is the installation's " + file.module + "; nothing written\n");
      EXPECT_EQ(everything(inst.dir.path), before) << target;
    }
    auto left = everything(f.tmp.path);
    EXPECT_EQ(left.size(), 4u) << "a temporary was left beside the link";  // the links and the run's two outputs
  }
  // Without --selection the saved selection is still the installation's.
  ProgramRun arr = klggedcom(f.tmp, "-o '" + inst.file("sample.arr") + "' " + f.folder());
  EXPECT_EQ(arr.status, 1);
  EXPECT_EQ(everything(inst.dir.path), before);
  // A new name in the installation folder is fine.
  ProgramRun fine = klggedcom(f.tmp, "--quiet -o '" + inst.file("SAMPLE.GED") + "' " + f.folder());
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_EQ(klgtest::readFile(inst.file("SAMPLE.GED")).rfind("0 HEAD\n", 0), 0u);
}

TEST(Program, ASelectionFileOfMoreThan2000NumbersIsCutWithAWarning) {
  Installed f;
  std::vector<int> numbers;
  for (int i = 0; i < 2000; ++i) numbers.push_back(1 + i % 11);
  klgtest::writeFile(f.inst.file("SAMPLE.ARR"), arrOf(numbers));
  ProgramRun whole = klggedcom(f.tmp, "--selection " + f.folder());
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_FALSE(has(whole.err, "2000")) << whole.err;
  numbers.push_back(5);
  klgtest::writeFile(f.inst.file("SAMPLE.ARR"), arrOf(numbers));
  ProgramRun cut = klggedcom(f.tmp, "--selection " + f.folder());
  ASSERT_EQ(cut.status, 0) << cut.err;
  EXPECT_TRUE(has(cut.err, "klggedcom: warning: C:SAMPLE.ARR holds more than 2000 numbers; the first 2000 are taken\n"))
      << cut.err;
  EXPECT_EQ(cut.out, whole.out);
}

TEST(Program, StandardErrorEndsWithTheSummaryButForQuiet) {
  Installed f;
  ProgramRun r = klggedcom(f.tmp, f.folder());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string summary = "klggedcom: 11 persons, 5 families, 1 source, 1 warning, 1 date kept as a phrase\n";
  ASSERT_GE(r.err.size(), summary.size());
  EXPECT_EQ(r.err.substr(r.err.size() - summary.size()), summary) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  EXPECT_EQ(klggedcom(f.tmp, "--quiet " + f.folder()).err, "");
}

bool haveGrammarCheck() { return std::system("perl -MGedcom -e 1 >/dev/null 2>&1") == 0; }

// The 5.5.1 grammar check's complaints about a file, one a line, and its verdict.
std::string grammarCheck(const klgtest::TempDir& tmp, const std::string& ged) {
  std::string out = tmp.file("grammar.txt");
  std::string cmd = "timeout 100 perl -MGedcom -e '$g = Gedcom->new(gedcom_file => shift, grammar_version => "
                    "\"5.5.1\"); print $g->validate ? \"VALID\\n\" : \"INVALID\\n\"' '" + ged + "' >'" + out + "' 2>&1";
  std::system(cmd.c_str());
  return klgtest::readFile(out);
}

TEST(Program, TheGrammarCheckFindsNothingInTheFixture) {
  if (!haveGrammarCheck()) GTEST_SKIP() << "libgedcom-perl is not installed: the 5.5.1 grammar is not checked";
  Installed f;
  std::string ged = f.tmp.file("fixture.ged");
  ASSERT_EQ(klggedcom(f.tmp, "--quiet -o '" + ged + "' " + f.folder()).status, 0);
  EXPECT_EQ(grammarCheck(f.tmp, ged), "VALID\n");
}

// A database of the forms that readers took wrongly: a woman with the
// lower number married to a man of blank sex, their shared address, a
// slash in a surname, places with empty jurisdictions, a sealing to
// parents of a person without parents, status words, dates of the new
// forms and one source text from two comment records.
gedtest::Db newForms() {
  using gedtest::person;
  gedtest::Db db;
  db.ped = {person(1, 'F', "Anna", "", "We/ber"), person(2, ' ', "Jan", "", "WEBER"),
            person(3, 'M', "Karl", "", "WEBER"), person(4, 'F', "Lena", "", "VOSS")};
  std::string canon = std::string("Ca") + gedtest::kNTilde + "on City";
  db.ped[0].num(201, 2).num(179, 1).num(177, 1).text(55, 10, "1872").text(75, 18, canon).text(93, 10, "Fremont")
      .text(103, 14, "Colorado").text(45, 10, "1850/51");
  db.ped[1].num(201, 1).num(179, 1).text(55, 10, "1872").text(103, 14, "Utah").text(45, 10, "1850-03-04");
  db.ped[2].num(173, 2).num(175, 1).num(177, 2).text(45, 10, "1875-1880").text(75, 18, "Springfield")
      .text(93, 10, "Sangamon");
  db.ped[3].num(177, 3).text(45, 10, "1850-60");
  db.grp = {gedtest::familyGroup(1, 1).text(8, 10, "CHILD").text(204, 10, "DNS").text(214, 10, "LOGAN").num(276, 4),
            gedtest::familyGroup(2, 3).text(164, 10, "BIC").text(174, 10, "MANTI").num(276, 5),
            gedtest::familyGroup(3, 4).text(164, 10, "1900").text(184, 10, "COMPLETED"),
            gedtest::grpRecord(4, 'C').text(8, 55, "Parish register"),
            gedtest::grpRecord(5, 'C').text(8, 55, "Parish register")};
  gedtest::Rec a1 = gedtest::address(1, 1);
  a1.text(8, 30, "Mr. & Mrs. Jan Weber").text(38, 30, "1204 Main Street").text(68, 30, canon + ", CO 81212");
  a1.text(128, 14, "719-555-0101");
  db.adr = {a1};
  db.build();
  return db;
}

TEST(Program, GrampsAndTheGrammarCheckReadTheFormsAsMeant) {
  bool gramps = haveGramps(), grammar = haveGrammarCheck();
  if (!gramps && !grammar) GTEST_SKIP() << "neither gramps nor libgedcom-perl is installed: nothing reads the file back";
  klgtest::Install inst;
  installFixture(inst, newForms());
  klgtest::TempDir tmp;
  std::string ged = tmp.file("forms.ged");
  ProgramRun r = klggedcom(tmp, "-o '" + ged + "' '" + inst.dir.path + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "klggedcom: 4 persons, 2 families, 1 source, 0 warnings, 0 dates kept as phrases\n");
  if (grammar) {
    // Only the status lines, which hold no day the status was set.
    std::string check = grammarCheck(tmp, ged), other;
    std::istringstream lines(check);
    int stat = 0;
    for (std::string l; std::getline(lines, l);) {
      if (has(l, "STAT has 0 DATEs")) ++stat;
      else if (l != "VALID" && l != "INVALID") other += l + "\n";
    }
    EXPECT_EQ(stat, 4) << check;
    EXPECT_EQ(other, "") << check;
  } else {
    std::printf("libgedcom-perl is not installed: the 5.5.1 grammar is not checked\n");
  }
  if (!gramps) {
    std::printf("gramps is not installed: the read-back is not checked\n");
    return;
  }
  std::string report, listing;
  ASSERT_TRUE(grampsReadBack(tmp, ged, report, listing)) << report << listing;
  EXPECT_TRUE(has(report, "GEDCOM import report: No errors detected")) << report;
  EXPECT_FALSE(has(report + listing, "Records not imported")) << report << listing;
  std::string anna = entry(listing, "person I0001"), jan = entry(listing, "person I0002");
  EXPECT_TRUE(has(anna, "person I0001 F Anna /We/ber/\n")) << anna;
  EXPECT_TRUE(has(anna, "event Birth ; 1850/51 ; Cañon City (City) < Fremont (County) < Colorado (State) ;")) << anna;
  EXPECT_TRUE(has(jan, "event Birth ; 1850-03-04 ; Utah (State) ;")) << jan;
  for (const std::string& who : {anna, jan})
    EXPECT_TRUE(has(who, "event Residence ;  ; 1204 Main Street, Cañon City, CO, 81212 (Address) [street=1204 Main "
                         "Street city=Cañon City state=CO postal=81212] ;  ; Phone=719-555-0101 {note: Mr. & Mrs. Jan Weber}"))
        << who;
  std::string karl = entry(listing, "person I0003"), lena = entry(listing, "person I0004");
  EXPECT_TRUE(has(karl, "event Birth ; range 1875-1880 ; Springfield (City) < Sangamon (County) ;")) << karl;
  EXPECT_TRUE(has(karl, "lds sealed_to_parents  MANTI  F0001 status=BIC")) << karl;
  EXPECT_TRUE(has(anna, "lds baptism     status=Child")) << anna;
  EXPECT_TRUE(has(lena, "event Birth ; range 1850-1860 ;")) << lena;
  EXPECT_TRUE(has(lena, "lds sealed_to_parents 1900   F0002 ")) << lena;
  EXPECT_TRUE(has(lena, "lds endowment     status=Completed")) << lena;
  EXPECT_TRUE(has(lena, "childof F0002")) << lena;
  EXPECT_TRUE(has(listing, "family F0001 father I0002 mother I0001 children I0003\n  event Marriage ; 1872 ;")) << listing;
  EXPECT_TRUE(has(listing, "lds sealed_to_spouse  LOGAN status=DNS")) << listing;
  EXPECT_TRUE(has(listing, "family F0002 father - mother - children I0004\n")) << listing;
  EXPECT_EQ(countOf(listing, "\nsource "), 1) << listing;
  EXPECT_TRUE(has(anna, "source: Parish register") && has(karl, "source: Parish register")) << listing;
}

}  // namespace
