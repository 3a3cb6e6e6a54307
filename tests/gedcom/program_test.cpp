#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "fixture.h"
#include "support/e2e.h"
#include "validity.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// klggedcom as a user starts it, in `dir`, with its output and errors kept.
ProgramRun klggedcom(const klgtest::TempDir& tmp, const std::string& args, const std::string& env = "") {
  std::string outFile = tmp.file("stdout.txt"), errFile = tmp.file("stderr.txt");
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
  klgtest::writeFile(inst.file("SAMPLE.PED"), db.pedBytes);
  klgtest::writeFile(inst.file("SAMPLE.GRP"), db.grpBytes);
  klgtest::writeFile(inst.file("SAMPLE.ADR"), db.adrBytes);
  inst.setLine("SAMPLE.DBI", 18, " " + std::to_string(db.ped.size()));
  inst.setLine("SAMPLE.DBI", 19, " " + std::to_string(db.grp.size()));
  inst.setLine("SAMPLE.DBI", 20, " " + std::to_string(db.adr.size()));
  inst.setLine("PROGINFO.KLG", 14, "LDS");
}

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
  Installed() { installFixture(inst, gedtest::fullFixture()); }
  klgtest::Install inst;
  klgtest::TempDir tmp;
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
        print('  lds', l.get('type'), date(l), t.get('val') if t is not None else '', place(l),
              ident(f.get('hlink')) if f is not None else '')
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
        t = l.find(q('temple'))
        print('  lds', l.get('type'), date(l), t.get('val') if t is not None else '')
for s in root.iter(q('source')): print('source', s.get('id'), text(s, 'stitle'))
)PY";

// Gramps imports the file and writes its XML; its import report and a
// flat listing of the XML come back.
bool grampsReadBack(const klgtest::TempDir& tmp, const std::string& ged, std::string& report,
                    std::string& listing) {
  std::string home = tmp.file("home");
  ::mkdir(home.c_str(), 0700);
  klgtest::writeFile(tmp.file("dump.py"), kDumpScript);
  std::string cmd = "cd '" + tmp.path + "' && HOME='" + home + "' timeout 100 gramps -y -C T -i '" + ged +
                    "' -e out.gramps >gramps.txt 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  report = klgtest::readFile(tmp.file("gramps.txt"));
  std::string list = "python3 '" + tmp.file("dump.py") + "' '" + tmp.file("out.gramps") + "' >'" +
                     tmp.file("listing.txt") + "' 2>&1";
  if (std::system(list.c_str()) != 0) return false;
  listing = klgtest::readFile(tmp.file("listing.txt"));
  return true;
}

// The lines of the listing from one person's or family's line to the next.
std::string entry(const std::string& listing, const std::string& head) {
  size_t at = listing.find(head + " ");
  if (at == std::string::npos) return "";
  size_t end = at;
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
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    ::rename(inst.file(std::string("SAMPLE.") + ext).c_str(), (dos + "/data/sample." + lower).c_str());
  }
  inst.setLine("PROGINFO.KLG", 2, "D:");
  inst.setLine("PROGINFO.KLG", 82, "\\DATA\\");
  // No date stamp is needed: line 100 is not today's.
  inst.setLine("PROGINFO.KLG", 100, "");
  auto before = klgtest::snapshot(inst.dir.path);
  auto beforeData = klgtest::snapshot(dos + "/data");
  klgtest::TempDir tmp;
  ProgramRun r = klggedcom(tmp, "--quiet", "cd '" + inst.dir.path + "' && KLG_DRIVE_D='" + dos + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  gedtest::expectValidGedcom(r.out);
  EXPECT_TRUE(has(r.out, "1 NAME John Édouard /MÜLLER/\n"));
  EXPECT_EQ(klgtest::snapshot(inst.dir.path), before);
  EXPECT_EQ(klgtest::snapshot(dos + "/data"), beforeData);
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
  ProgramRun r = klggedcom(tmp, "--selection '" + inst.dir.path + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  gedtest::expectValidGedcom(r.out);
  for (int n = 1; n <= 11; ++n) {
    bool wanted = n == 1 || n == 3 || n == 8;
    EXPECT_EQ(has(r.out, "0 @I" + std::to_string(n) + "@ INDI\n"), wanted) << n;
  }
  EXPECT_FALSE(has(r.out, "@I2@"));
  ProgramRun inactive = klggedcom(tmp, "--skip-inactive '" + inst.dir.path + "'");
  ASSERT_EQ(inactive.status, 0) << inactive.err;
  gedtest::expectValidGedcom(inactive.out);
  EXPECT_FALSE(has(inactive.out, "@I9@"));
  EXPECT_TRUE(has(inactive.out, "0 @I8@ INDI\n"));
}

TEST(Program, DayFirstReadsDayMonthYear) {
  Installed f;
  ProgramRun r = klggedcom(f.tmp, "--day-first --quiet " + f.folder());
  ASSERT_EQ(r.status, 0);
  // 03-15-1850 is no day-first date; 12/2/1852 is 12 February.
  EXPECT_TRUE(has(r.out, "1 BIRT\n2 DATE (03-15-1850)\n"));
  EXPECT_TRUE(has(r.out, "1 BIRT\n2 DATE 12 FEB 1852\n"));
}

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
  auto left = klgtest::snapshot(mnt);
  std::string kept = klgtest::readFile(mnt + "/family.ged");
  ::umount(mnt.c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "klggedcom: " + mnt + "/family.ged: disk full\n");
  EXPECT_EQ(kept, old);
  EXPECT_EQ(left.size(), 1u);
  EXPECT_EQ(left.count("family.ged"), 1u);
}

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
  ProgramRun piped = klggedcom(f.tmp, "--quiet -o '" + fifo + "' " + f.folder(),
                               "timeout 5 cat '" + fifo + "' >'" + copy + "' & ");
  EXPECT_EQ(piped.status, 0) << piped.err;
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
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
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "no man program to show the page";
  std::string shown = tmp.file("man.txt");
  ASSERT_EQ(std::system(("MANWIDTH=80 man -l '" + page + "' >'" + shown + "' 2>&1").c_str()), 0);
  std::string text = klgtest::readFile(shown);
  for (const char* part : {"SYNOPSIS", "EXIT STATUS", "--selection", "--skip-inactive", "KLGGEDCOM(1)"})
    EXPECT_TRUE(has(text, part)) << part;
}

}  // namespace
