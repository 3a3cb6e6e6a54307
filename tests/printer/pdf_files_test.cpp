// The files of the PDF printers: names that never replace a file, the date
// of the module's clock in them, the paper sizes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "printer/pdf_support.h"
#include "platform/errors.h"
#include "printer/pdf.h"
#include "printer/pdf_files.h"

namespace {

using klgtest::readFile;
using klgtest::TempDir;
using klgtest::writeFile;

// Two names are taken, so the numbering has to pass over both: the plain stem, then -2, and the
// first free one is -3.
TEST(PdfFiles, ATakenNameGetsTheNextNumberAndNothingIsReplaced) {
  TempDir dir;
  writeFile(dir.file("LPT1-20261222-101500.pdf"), "first");
  writeFile(dir.file("LPT1-20261222-101500-2.pdf"), "second");
  std::string saved;
  ASSERT_EQ(klg::savePdfInFolder(dir.path, "LPT1-20261222-101500", "third", &saved), 0);
  EXPECT_EQ(saved, dir.file("LPT1-20261222-101500-3.pdf"));
  EXPECT_EQ(readFile(saved), "third");
  EXPECT_EQ(readFile(dir.file("LPT1-20261222-101500.pdf")), "first");
  EXPECT_EQ(readFile(dir.file("LPT1-20261222-101500-2.pdf")), "second");
  EXPECT_EQ(pdftest::otherFiles(dir.path), std::vector<std::string>{}) << "a temporary file left";
}

TEST(PdfFiles, TheNameCarriesTheModulesDateAndTheTimeOfDay) {
  // The date goes in month first: 02-09-2031 becomes 20310209 in the name.
  std::string name = klg::pdfJobName("LPT2", "02-09-2031");
  EXPECT_EQ(pdftest::jobStem(name + ".pdf", "LPT2-20310209-"), name);
  // Without a date of its own the module runs on the system's.
  name = klg::pdfJobName("LPT1", "");
  // "LPT1-" is 5 characters, the date 8, a dash 1 and the time 6: 20 in all.
  ASSERT_EQ(name.size(), 20u);
  EXPECT_EQ(name.substr(0, 7), "LPT1-20");
  EXPECT_EQ(name.substr(5, 8).find_first_not_of("0123456789"), std::string::npos);
  // The date prefix comes from the name itself, so the check holds whatever day the test runs.
  EXPECT_EQ(pdftest::jobStem(name + ".pdf", name.substr(0, 14)), name);
}

TEST(PdfFiles, AFolderInTheWayOfAFileIsAPrinterFault) {
  TempDir dir;
  writeFile(dir.file("plain"), "x");
  EXPECT_EQ(klg::preparePdfFolder(dir.file("plain")), klg::kErrDeviceFault);
  // A plain file as a parent in the path fails just as one at its end does.
  EXPECT_EQ(klg::preparePdfFolder(dir.file("plain/below")), klg::kErrDeviceFault);
  EXPECT_EQ(klg::preparePdfFolder(dir.file("new/and/deeper")), 0);
}

// PDF files and kept jobs are created as every file: 0666 less the umask.
TEST(PdfFiles, CreatedWithTheModeTheUmaskLeaves) {
  struct Case {
    // The umask clears bits and is not subtracted: 0666 with 027 cleared is 0640.
    mode_t umask, mode;
  } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {027, 0640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.umask));
    TempDir dir;
    // The umask belongs to the whole process, so it is put back before the first ASSERT, which
    // could leave the test early.
    mode_t before = ::umask(c.umask);
    std::string pdf, kept;
    int savedPdf = klg::savePdfInFolder(dir.path, "LPT1-20261222-101500", "pdf", &pdf);
    int savedKept = klg::saveJobInFolder(dir.path, "LPT1-20261222-101500", ".prn", "prn", &kept);
    ::umask(before);
    ASSERT_EQ(savedPdf, 0);
    ASSERT_EQ(savedKept, 0);
    for (const std::string& path : {pdf, kept}) {
      struct stat st;
      ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
      // The mask drops the file type bits that st_mode also holds.
      EXPECT_EQ(st.st_mode & 07777, c.mode) << path;
    }
  }
}

TEST(PaperSizes, ANamedPaperOrTheMachinesDefault) {
  // A4 is 210 by 297 mm, no whole number of points at 72 an inch, hence the tolerance; letter, 8.5
  // by 11 inches, is exactly 612 by 792.
  EXPECT_NEAR(klg::paperSize("a4").width, 595.276, 0.001);
  EXPECT_NEAR(klg::paperSize("a4").height, 841.89, 0.001);
  EXPECT_EQ(klg::paperSize("letter").width, 612);
  EXPECT_EQ(klg::paperSize("letter").height, 792);
  ::setenv("PAPERSIZE", "letter", 1);
  EXPECT_EQ(klg::paperSize("").name, "letter");
  // An unknown name falls back to PAPERSIZE, as an empty one does.
  EXPECT_EQ(klg::paperSize("no-such-paper").name, "letter");
  ::setenv("PAPERSIZE", "a4", 1);
  // The changed variable must show at once, so the default cannot be remembered from an earlier
  // call.
  EXPECT_EQ(klg::paperSize("").name, "a4");
  ::unsetenv("PAPERSIZE");
}

}  // namespace
