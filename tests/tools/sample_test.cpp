// Runs the built klgsample and klgstamp programs and checks what they write;
// the programs as a newcomer meets them, in the build and installed.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef KLGSAMPLE_EXE
#error "KLGSAMPLE_EXE must name the built klgsample program"
#endif
#ifndef KLGSTAMP_EXE
#error "KLGSTAMP_EXE must name the built klgstamp program"
#endif
#ifndef KLG_MODULE_PROGRAM
#error "KLG_MODULE_PROGRAM must name the built klgspcft program"
#endif

namespace fs = std::filesystem;

namespace {

// Reads in binary so that CR LF pairs and NUL bytes arrive unchanged. A file that cannot be opened
// reads as an empty string, not as an error, so a test that depends on the file being there has to
// notice that through its size or content.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Lines of a text file whose every line ends in CR LF; a stray end fails the test.
std::vector<std::string> crlfLines(const fs::path& p) {
    const std::string bytes = readFile(p);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        // With no further CR LF the rest of the text is not returned as a line; the failure is
        // recorded and the lines found so far go back to the caller.
        if (end == std::string::npos) {
            ADD_FAILURE() << p << ": text after the last CR LF";
            break;
        }
        const std::string line = bytes.substr(start, end - start);
        // The search above only finds a CR LF pair, so a lone CR or LF would stay inside the line.
        // "A\nB\r\n" comes back as one line and fails here.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << p << " line " << lines.size() + 1;
        lines.push_back(line);
        // Steps over both end characters. "A\r\n\r\n" gives "A" and "", so blank lines count
        // towards the sizes the tests expect, and an empty file gives no lines.
        start = end + 2;
    }
    return lines;
}

// Gives the exit status of a shell command whose output does not matter, or -1 when it did not end
// by exiting, for example after a signal. A test for 0 therefore also catches a crash.
int run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep spaces and other shell characters in a path literal. The path itself must not
// contain a single quote, which would end the quoting early.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs a shell command with its standard output and error kept in files.
Ran runCaptured(const fs::path& scratch, const std::string& command) {
    const fs::path out = scratch / ".out", err = scratch / ".err";
    // The parentheses make the redirections cover the whole command; in "cd X && program" they
    // would otherwise apply to the last part only. Input comes from /dev/null, so a program that
    // reads it gets end of file instead of waiting at a terminal.
    const int status = std::system(("(" + command + ") </dev/null >" + quoted(out) + " 2>" + quoted(err)).c_str());
    Ran r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Both files are read back at once because the next run in the same scratch folder overwrites
    // them.
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

// Where the build put the programs.
fs::path buildDir() { return fs::path(KLG_MODULE_PROGRAM).parent_path(); }

// Reads a signed 16-bit number stored low byte first, at an offset counted from 0. The bytes go
// through uint8_t so that one above 127 is not sign-extended: 2C 01 gives 300, and FF FF gives -1.
// Both off and off + 1 must lie inside the record.
int16_t int16At(const std::string& rec, size_t off) {
    const auto lo = static_cast<uint8_t>(rec[off]);
    const auto hi = static_cast<uint8_t>(rec[off + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

// A file of fixed-length records held in memory. Records are numbered from 1, as the links between
// the files are, so record n sits at index n - 1. The methods taking a number do not check it;
// callers keep it within 1 to count().
struct Records {
    size_t len;
    std::vector<std::string> recs;

    Records(const fs::path& p, size_t length) : len(length) {
        const std::string bytes = readFile(p);
        // Only whole records are taken; bytes left over at the end that do not fill a record are
        // not kept.
        for (size_t off = 0; off + len <= bytes.size(); off += len) recs.push_back(bytes.substr(off, len));
    }
    int count() const { return static_cast<int>(recs.size()); }
    // A NUL in the first byte marks a record as not in use; in a used record the same byte is its
    // type letter.
    bool empty(int n) const { return recs[static_cast<size_t>(n - 1)][0] == '\0'; }
    char type(int n) const { return recs[static_cast<size_t>(n - 1)][0]; }
};

// Gives each test its own scratch folder, emptied before the test and removed after it, so no test
// sees files left by another.
class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test name together keep tests apart when several test
        // processes run at the same time.
        root_ = fs::temp_directory_path() /
                ("klgtools-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Creates a sample installation in a subfolder of the scratch folder and returns its path. The
    // arguments go to the shell unquoted so that they split into words. A failed run is recorded
    // but does not stop the test, since a fatal gtest check cannot be used in a function that
    // returns a value.
    fs::path sample(const std::string& sub, const std::string& args = "") {
        const fs::path dir = root_ / sub;
        EXPECT_EQ(run(std::string(KLGSAMPLE_EXE) + " " + quoted(dir) + " " + args), 0) << args;
        return dir;
    }

    fs::path root_;
};

TEST_F(ToolsTest, WritesACompleteInstallationWithExactSizes) {
    struct Case {
        std::string args, name;
        int persons;
    };
    // The first case checks the defaults, 60 persons under the name SAMPLE. The second gives the
    // name in small letters and expects capitals, both inside PROGINFO.KLG and in the file names.
    for (const Case& c : {Case{"", "SAMPLE", 60}, Case{"--persons 700 --name family", "FAMILY", 700}}) {
        SCOPED_TRACE(c.args);
        const fs::path dir = sample(c.name, c.args);

        const std::vector<std::string> info = crlfLines(dir / "PROGINFO.KLG");
        ASSERT_EQ(info.size(), 120u);
        EXPECT_EQ(info[0], c.name);
        EXPECT_EQ(info[1], "C:");
        EXPECT_EQ(info[81], "");
        EXPECT_EQ(info[57], "7");

        const std::vector<std::string> dbi = crlfLines(dir / (c.name + ".DBI"));
        ASSERT_EQ(dbi.size(), 60u);
        const int counts[3] = {std::atoi(dbi[17].c_str()), std::atoi(dbi[18].c_str()), std::atoi(dbi[19].c_str())};
        EXPECT_EQ(counts[0], c.persons);
        const char* const ext[3] = {".PED", ".GRP", ".ADR"};
        const uintmax_t len[3] = {218, 281, 235};
        for (int k = 0; k < 3; ++k) {
            EXPECT_GT(counts[k], 0) << ext[k];
            // Links between records are signed 16-bit numbers, so a record above 32767 could not
            // be reached.
            EXPECT_LE(counts[k], 32767) << ext[k];
            // Ties the stated count to the real file: 60 persons at 218 bytes each must give a PED
            // file of exactly 13080 bytes.
            EXPECT_EQ(fs::file_size(dir / (c.name + ext[k])), static_cast<uintmax_t>(counts[k]) * len[k]) << ext[k];
        }

        for (const char* f : {"DISK1.KLG", "DISK2.KLG", "DISK3.KLG", "DISK4.KLG"}) EXPECT_TRUE(fs::exists(dir / f)) << f;
        EXPECT_FALSE(fs::exists(dir / "FDRIVERS.KLG"));
        EXPECT_EQ(fs::status(dir / "KLGMMENU").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
        EXPECT_EQ(crlfLines(dir / "KLGSPCFT.KLG").size(), 98u);
        EXPECT_EQ(crlfLines(dir / "PTRCODE1.KLG").size(), 11u);
        EXPECT_EQ(crlfLines(dir / "PTRCODE2.KLG").size(), 11u);
    }
}

TEST_F(ToolsTest, TwoRunsGiveIdenticalBytes) {
    const fs::path a = sample("a", "--persons 300");
    const fs::path b = sample("b", "--persons 300");
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(a)) {
        const fs::path other = b / entry.path().filename();
        EXPECT_EQ(readFile(entry.path()), readFile(other)) << entry.path().filename();
        ++files;
    }
    // A fixed number of files makes sure the loop compared something; over an empty folder it
    // would pass without a single check.
    EXPECT_EQ(files, 13u);
}

TEST_F(ToolsTest, RecordLinksPointInsideTheFiles) {
    const fs::path dir = sample("db", "--persons 2000");
    const Records ped(dir / "SAMPLE.PED", 218), grp(dir / "SAMPLE.GRP", 281), adr(dir / "SAMPLE.ADR", 235);

    // A link is 0 or names a record of the file that is in use.
    auto expectLink = [](const Records& file, int link, const std::string& what) {
        EXPECT_GE(link, 0) << what;
        EXPECT_LE(link, file.count()) << what;
        // The range is tested again because the checks above do not stop the test, and empty()
        // must not index outside the file.
        if (link > 0 && link <= file.count()) {
            EXPECT_FALSE(file.empty(link)) << what << " -> " << link;
        }
    };
    for (const Records* file : {&ped, &grp, &adr}) {
        int empties = 0;
        for (int n = 1; n <= file->count(); ++n) {
            const std::string& rec = file->recs[static_cast<size_t>(n - 1)];
            if (file->empty(n)) {
                // An unused record must be NUL throughout, not just in the first byte that marks
                // it.
                EXPECT_EQ(rec, std::string(file->len, '\0')) << "empty record " << n;
                ++empties;
            } else {
                EXPECT_EQ(int16At(rec, 5), n) << "own number of record " << n;
            }
        }
        // Each file must have at least one unused record, otherwise the links would never be
        // tested against a gap.
        EXPECT_GT(empties, 0) << "record length " << file->len;
        EXPECT_FALSE(file->empty(1));
    }

    // Count the links that are really set. Since 0 is a valid link, a sample with no children or
    // comments at all would otherwise pass each check.
    int children = 0, comments = 0;
    for (int n = 1; n <= ped.count(); ++n) {
        if (ped.empty(n)) continue;
        const std::string& r = ped.recs[static_cast<size_t>(n - 1)];
        const std::string at = "PED " + std::to_string(n);
        for (size_t off : {172u, 174u, 200u, 202u, 204u}) expectLink(ped, int16At(r, off), at);
        expectLink(grp, int16At(r, 176), at);
        expectLink(adr, int16At(r, 178), at);
    }
    for (int n = 1; n <= grp.count(); ++n) {
        // The offsets below are those of G records. P and C records share the file and are reached
        // from the G records that link to them.
        if (grp.type(n) != 'G') continue;
        const std::string& r = grp.recs[static_cast<size_t>(n - 1)];
        const std::string at = "GRP " + std::to_string(n);
        for (size_t off : {223u, 225u, 227u}) expectLink(grp, int16At(r, off), at);
        expectLink(ped, int16At(r, 229), at);
        expectLink(adr, int16At(r, 231), at);
        // Twenty child links of two bytes each, at offsets 233 to 271, ending just before the link
        // at 273.
        for (size_t k = 0; k < 20; ++k) {
            expectLink(ped, int16At(r, 233 + 2 * k), at);
            children += int16At(r, 233 + 2 * k) > 0;
        }
        const int preparer = int16At(r, 273);
        expectLink(grp, preparer, at);
        if (preparer > 0) {
            EXPECT_EQ(grp.type(preparer), 'P') << at;
        }
        for (size_t off : {275u, 277u, 279u}) {
            const int c = int16At(r, off);
            expectLink(grp, c, at);
            if (c > 0) {
                EXPECT_EQ(grp.type(c), 'C') << at;
            }
            comments += c > 0;
        }
    }
    for (int n = 1; n <= adr.count(); ++n) {
        if (adr.empty(n)) continue;
        const std::string& r = adr.recs[static_cast<size_t>(n - 1)];
        expectLink(ped, int16At(r, 225), "ADR " + std::to_string(n));
        expectLink(adr, int16At(r, 227), "ADR " + std::to_string(n));
    }
    EXPECT_GT(children, 0);
    EXPECT_GT(comments, 0);
}

// Both spouses' records give a couple one marriage date, a child in a
// group's list names the group's person as a parent, and so the export of
// the sample has one marriage and one sealing a family and no warning.
TEST_F(ToolsTest, TheSampleIsConsistentAndExportsWithoutAWarning) {
    for (const char* persons : {"60", "3000"}) {
        SCOPED_TRACE(persons);
        const fs::path dir = sample(std::string("db") + persons, std::string("--persons ") + persons);
        const Records ped(dir / "SAMPLE.PED", 218), grp(dir / "SAMPLE.GRP", 281);
        int couples = 0;
        for (int n = 1; n <= ped.count(); ++n) {
            if (ped.empty(n)) continue;
            const std::string& r = ped.recs[static_cast<size_t>(n - 1)];
            for (size_t slot = 0; slot < 3; ++slot) {
                const int spouse = int16At(r, 200 + 2 * slot);
                if (spouse <= 0) continue;
                const std::string& s = ped.recs[static_cast<size_t>(spouse - 1)];
                const size_t dates[3] = {54, 180, 190};
                bool named = false;
                for (size_t back = 0; back < 3; ++back) {
                    if (int16At(s, 200 + 2 * back) != n) continue;
                    named = true;
                    EXPECT_EQ(r.substr(dates[slot], 10), s.substr(dates[back], 10)) << "PED " << n << " and " << spouse;
                }
                EXPECT_TRUE(named) << "PED " << spouse << " does not name " << n;
                ++couples;
            }
        }
        EXPECT_GT(couples, 0);
        for (int g = 1; g <= grp.count(); ++g) {
            if (grp.type(g) != 'G') continue;
            const std::string& r = grp.recs[static_cast<size_t>(g - 1)];
            const int person = int16At(r, 229);
            for (size_t k = 0; k < 20; ++k) {
                const int child = int16At(r, 233 + 2 * k);
                if (child <= 0) continue;
                const std::string& c = ped.recs[static_cast<size_t>(child - 1)];
                EXPECT_TRUE(int16At(c, 172) == person || int16At(c, 174) == person)
                        << "GRP " << g << " lists PED " << child << ", not a child of PED " << person;
            }
        }

        Ran exported = runCaptured(root_, quoted(buildDir() / "klggedcom") + " " + quoted(dir));
        EXPECT_EQ(exported.status, 0);
        // Standard error holds the summary line alone, with no warning.
        EXPECT_EQ(exported.err.find('\n'), exported.err.size() - 1) << exported.err;
        EXPECT_EQ(exported.err.rfind("klggedcom: ", 0), 0u) << exported.err;
        EXPECT_NE(exported.err.find(" families, "), std::string::npos) << exported.err;
        EXPECT_NE(exported.err.find(", 0 warnings, "), std::string::npos) << exported.err;
        int families = 0;
        size_t at = exported.out.find("\n0 @F");
        while (at != std::string::npos) {
            const size_t next = exported.out.find("\n0 ", at + 1);
            const std::string family = exported.out.substr(at, next - at);
            auto count = [&](const std::string& tag) {
                int k = 0;
                for (size_t p = family.find(tag); p != std::string::npos; p = family.find(tag, p + 1)) ++k;
                return k;
            };
            EXPECT_LE(count("\n1 MARR"), 1) << family;
            EXPECT_LE(count("\n1 SLGS"), 1) << family;
            ++families;
            at = exported.out.find("\n0 @F", at + 1);
        }
        EXPECT_GT(families, 10);
    }
}

TEST_F(ToolsTest, CatalogueEntriesHaveWidthTypeAndMask) {
    const fs::path dir = sample("cat");
    const std::vector<std::string> lines = crlfLines(dir / "KLGSPCFT.KLG");
    ASSERT_EQ(lines.size(), 98u);
    for (size_t k = 0; k < 90; ++k) {
        // The least a line can hold: three characters before the entry, one after it, 28 of entry
        // heading and at least one of mask. It also keeps the substr calls below in range.
        ASSERT_GT(lines[k].size(), 4u + 28u) << "entry " << k + 1;
        // Drops the first three characters and the last one. A line of 38 characters leaves an
        // entry of 34, which fits a width of 6, as 28 + 6 = 34.
        const std::string e = lines[k].substr(3, lines[k].size() - 4);
        SCOPED_TRACE("entry " + std::to_string(k + 1) + ": " + e);
        const int width = std::atoi(e.substr(25, 2).c_str());
        ASSERT_GE(width, 2);
        EXPECT_EQ(e.size(), 28u + static_cast<size_t>(width));
        EXPECT_NE(e.substr(0, 25).find('|'), std::string::npos);
        const std::string mask = e.substr(28);
        if (e[27] == 'N') {
            // This mask is six characters long, so together with the length check above a numeric
            // entry must have width 6.
            EXPECT_EQ(mask, "##### ");
        } else {
            ASSERT_EQ(e[27], 'A');
            // Width 2 needs its own case: width - 3 below would wrap round to a huge number as a
            // size_t.
            if (width == 2) {
                EXPECT_EQ(mask, "! ");
            } else {
                // One backslash, width - 3 spaces, another backslash and a space make up the full
                // width; width 10 has seven spaces between the backslashes.
                EXPECT_EQ(mask, "\\" + std::string(static_cast<size_t>(width) - 3, ' ') + "\\ ");
            }
        }
    }
}

TEST_F(ToolsTest, StampIsTheSumOfTheDateCharacters) {
    struct Case {
        std::string setting;  // how the date is given
        int stamp;
    };
    // 12-31-1999: 49+50+45+51+49+45+49+57+57+57; 01-02-2024: 48+49+45+48+50+45+50+48+50+52
    const Case cases[] = {{"--date 12-31-1999", 509}, {"KLG_DATE=01-02-2024", 485}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const fs::path dir = sample("stamp");
        const std::vector<std::string> before = crlfLines(dir / "PROGINFO.KLG");
        // True when the setting begins with the variable name. An environment setting must stand
        // before the program in the shell command, while an option goes after the folder.
        const bool env = c.setting.rfind("KLG_DATE=", 0) == 0;
        const std::string cmd = env ? c.setting + " " + KLGSTAMP_EXE + " " + quoted(dir)
                                    : std::string(KLGSTAMP_EXE) + " " + quoted(dir) + " " + c.setting;
        ASSERT_EQ(run(cmd), 0);
        std::vector<std::string> after = crlfLines(dir / "PROGINFO.KLG");
        ASSERT_EQ(after.size(), 120u);
        EXPECT_EQ(after[99], " " + std::to_string(c.stamp));
        after[99] = before[99];
        EXPECT_EQ(after, before);
        // Both cases use the same folder, so it is removed to let the second start from a new
        // sample.
        fs::remove_all(dir);
    }
}

TEST_F(ToolsTest, StampPadsAShortFileAndKeepsExtraLines) {
    // One file shorter than the 120 lines and one longer: 3 lines grow to 120 with blank ones, and
    // 130 stay 130.
    for (int lines : {3, 130}) {
        SCOPED_TRACE(lines);
        std::string text;
        for (int i = 1; i <= lines; ++i) text += "L" + std::to_string(i) + "\r\n";
        // Nothing else is in the folder, so the stamp has to work with PROGINFO.KLG alone.
        writeFile(root_ / "PROGINFO.KLG", text);
        ASSERT_EQ(run(std::string(KLGSTAMP_EXE) + " " + quoted(root_) + " --date 12-31-1999"), 0);
        const std::vector<std::string> after = crlfLines(root_ / "PROGINFO.KLG");
        ASSERT_EQ(after.size(), static_cast<size_t>(std::max(lines, 120)));
        EXPECT_EQ(after[0], "L1");
        EXPECT_EQ(after[99], " 509");
        EXPECT_EQ(after[119], lines > 120 ? "L120" : "");
        EXPECT_EQ(after.back(), lines > 120 ? "L130" : "");
    }
}

TEST_F(ToolsTest, StampRefusesABadDateAndLeavesTheFile) {
    const fs::path dir = sample("bad");
    const std::string before = readFile(dir / "PROGINFO.KLG");
    // The year first, a month of 13, and a month and day without their leading zeros.
    for (const std::string setting : {"--date 2024-01-02", "--date 13-01-2024", "KLG_DATE=1-2-2024"}) {
        SCOPED_TRACE(setting);
        const bool env = setting.rfind("KLG_DATE=", 0) == 0;
        const std::string cmd = env ? setting + " " + KLGSTAMP_EXE + " " + quoted(dir)
                                    : std::string(KLGSTAMP_EXE) + " " + quoted(dir) + " " + setting;
        EXPECT_NE(run(cmd), 0);
        EXPECT_EQ(readFile(dir / "PROGINFO.KLG"), before);
    }
    EXPECT_NE(run(std::string(KLGSTAMP_EXE) + " " + quoted(root_ / "missing") + " --date 12-31-1999"), 0);
}

TEST_F(ToolsTest, EveryProgramAnswersHelpAndVersionAndRefusesABadUse) {
    struct Program {
        const char* name;
        const char* usage;      // how its usage line begins
        const char* badUse;     // arguments it refuses
    };
    const Program programs[] = {
            {"klgspcft", "usage: klgspcft [--keys FILE|-] [--screen-log FILE]", "--colour"},
            {"klgsample", "usage: klgsample DIR [--persons N]", ""},
            {"klgstamp", "usage: klgstamp [DIR] [--date MM-DD-YYYY]", "one two"},
            {"klgpdf", "usage: klgpdf [--paper NAME] INPUT [OUTPUT.pdf]", ""},
            {"klggedcom", "usage: klggedcom [--selection | --ancestors-of N", "--bogus"},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        const std::string program = quoted(buildDir() / p.name);
        Ran help = runCaptured(root_, program + " --help");
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string(p.usage), 0), 0u) << help.out;
        EXPECT_GT(std::count(help.out.begin(), help.out.end(), '\n'), 3) << "more than the usage line";
        EXPECT_EQ(help.err, "");

        Ran version = runCaptured(root_, program + " --version");
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(p.name) + " " + KLG_PROJECT_VERSION + "\n");
        EXPECT_EQ(version.err, "");

        Ran refused = runCaptured(root_, program + " " + p.badUse);
        EXPECT_EQ(refused.status, 2) << "arguments: " << p.badUse;
        EXPECT_NE(refused.err.find(p.usage), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

TEST_F(ToolsTest, TheModuleNamesWhatItRefuses) {
    const std::string module = quoted(KLG_MODULE_PROGRAM);
    Ran help = runCaptured(root_, module + " --help");
    EXPECT_NE(help.out.find("Ctrl+C stops at once"), std::string::npos) << help.out;

    struct {
        const char* args;
        const char* message;
    } refused[] = {
            {"--colour", "klgspcft: unknown option: --colour\n"},
            {"-h", "klgspcft: unknown option: -h\n"},
            {"--keys", "klgspcft: option needs a file: --keys\n"},
            {"somewhere", "klgspcft: unexpected argument: somewhere\n"},
    };
    for (const auto& row : refused) {
        Ran r = runCaptured(root_, module + " " + row.args);
        EXPECT_EQ(r.status, 2) << row.args;
        EXPECT_EQ(r.err.rfind(row.message, 0), 0u) << row.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << row.args;
    }
}

TEST_F(ToolsTest, TheSampleIsLeftWithEscAndEnterThroughTheMenuStandIn) {
    const fs::path sample = root_ / "sample";
    ASSERT_EQ(runCaptured(root_, quoted(buildDir() / "klgsample") + " " + quoted(sample)).status, 0);
    ASSERT_EQ(runCaptured(root_, quoted(buildDir() / "klgstamp") + " " + quoted(sample) + " --date 12-22-2026").status, 0);
    // The unnamed stream is closed at the end of this statement, so the keys are on disk before
    // the program starts.
    std::ofstream(sample / ".keys") << "<Esc><Enter>";
    // The cd makes the sample the current folder, which is also where the relative name .keys is
    // looked up.
    Ran left = runCaptured(root_, "cd " + quoted(sample) + " && KLG_DATE=12-22-2026 " + quoted(KLG_MODULE_PROGRAM) +
                                                        " --keys .keys");
    EXPECT_EQ(left.status, 0) << left.err;
    EXPECT_EQ(left.out,
                        "The Modules Menu is not part of the Special Features module.\n"
                        "Special Features has ended.\n");
}

TEST_F(ToolsTest, AnInstallationFindsItsDataBesideItsPrograms) {
    const fs::path prefix = root_ / "prefix";
    Ran install = runCaptured(root_, "cmake --install " + quoted(buildDir()) + " --prefix " + quoted(prefix));
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const char* program : {"klgspcft", "klgsample", "klgstamp"}) {
        const fs::path p = prefix / "bin" / program;
        EXPECT_TRUE(fs::is_regular_file(p)) << p;
        EXPECT_EQ(::access(p.c_str(), X_OK), 0) << p;
    }
    const fs::path data = prefix / "share" / "klgspcft";
    for (const char* file : {"KLGSPCFT.KLG", "PTRCODE1.KLG", "PTRCODE2.KLG"})
        EXPECT_TRUE(fs::is_regular_file(data / file)) << file;

    // A change to the installed printer codes shows in a new sample: the
    // installed klgsample reads its own data, not the source tree's.
    std::string codes = readFile(data / "PTRCODE2.KLG");
    ASSERT_FALSE(codes.empty());
    // Picks a letter that differs from the present one whatever it is, so the installed file is
    // sure to change.
    codes[0] = codes[0] == 'Z' ? 'Y' : 'Z';
    std::ofstream(data / "PTRCODE2.KLG", std::ios::binary | std::ios::trunc) << codes;

    // Used from another folder, as a user's shell would.
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    // The slash stands outside the quotes; the shell joins the quoted folder, the slash and the
    // program name into one word.
    const std::string bin = quoted(prefix / "bin") + "/";
    const std::string here = "cd " + quoted(elsewhere) + " && ";
    ASSERT_EQ(runCaptured(root_, here + bin + "klgsample family --persons 30").status, 0);
    EXPECT_EQ(readFile(elsewhere / "family" / "PTRCODE2.KLG"), codes);
    ASSERT_EQ(runCaptured(root_, here + bin + "klgstamp family --date 12-22-2026").status, 0);
    std::ofstream(elsewhere / ".keys") << "<Esc><Enter>";
    // After the second cd the key file lies one folder up.
    Ran left = runCaptured(root_, here + "cd family && KLG_DATE=12-22-2026 " + bin + "klgspcft --keys ../.keys");
    EXPECT_EQ(left.status, 0) << left.err;
    EXPECT_NE(left.out.find("Special Features has ended."), std::string::npos) << left.out;

    const fs::path page = prefix / "share" / "man" / "man1" / "klgspcft.1";
    ASSERT_TRUE(fs::is_regular_file(page));
    // The skip comes last because it leaves the test at once; by now the installed programs have
    // been checked, and only the manual page is left out.
    if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "no man program to show the page";
    // The fixed width keeps the layout independent of the terminal. The status is that of cat, the
    // last command in the pipe, so it is the searches below that show whether man produced the
    // page.
    Ran man = runCaptured(root_, "MANWIDTH=80 man -l " + quoted(page) + " | cat");
    EXPECT_EQ(man.status, 0) << man.err;
    for (const char* section : {"SYNOPSIS", "THE SCRIPTED CONSOLE", "ENVIRONMENT", "EXIT STATUS", "ERROR CODES"})
        EXPECT_NE(man.out.find(section), std::string::npos) << section;
    EXPECT_NE(man.out.find("KLG_DRIVE_A"), std::string::npos);
    EXPECT_NE(man.out.find("KLGSPCFT(1)"), std::string::npos);
}

}  // namespace
