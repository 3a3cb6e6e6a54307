// The PDF printers as a user meets them: products printed to pdf:FOLDER and
// pdf:|COMMAND, read back with poppler's tools and compared with the bytes
// the same product sends to a capture file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "listing/listing_support.h"
#include "printer/pdf_support.h"

namespace {

using klgtest::Install;
using klgtest::readFile;
using klgtest::row80;
using klgtest::RunOptions;
using klgtest::runModule;
using klgtest::TempDir;
using listingtest::frameHas;
using pdftest::PagesText;

constexpr double kCondensedPitch = 72.0 / (120.0 / 7);  // 17.14 characters an inch
constexpr double kPicaPitch = 7.2;
constexpr double kA4Width = 595.276, kA4Height = 841.89, kLetterWidth = 612, kLetterHeight = 792;

// Every PED record through the default format: compressed, 88 lines a page;
// the run, then back to the main menu.
const std::string kListingRun = "3<Enter>2<Enter><Enter><Enter><Enter>";
const std::string kListing = kListingRun + "<Esc>";
// The surname index of the whole range, in pica at 66 lines.
const std::string kSurnameIndex = "13<Enter><Enter><Enter><Enter>";
// The format printout of the field-driver menu.
const std::string kFormatPrintout = "7P<Enter><Enter><Esc>";

// The bytes a product sends to the printer, captured.
std::string capturedStream(const Install& inst, const std::string& keys) {
  TempDir capture;
  RunOptions options;
  options.lpt1 = capture.file("lpt1.prn");
  runModule(inst.dir.path, keys, options);
  return readFile(options.lpt1);
}

// The one PDF a run made in the folder.
std::string onlyPdf(const std::string& folder) {
  std::vector<std::string> pdfs = pdftest::pdfFiles(folder);
  EXPECT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(pdftest::otherFiles(folder), std::vector<std::string>{}) << "a temporary file left";
  return pdfs.empty() ? "" : folder + "/" + pdfs[0];
}

// Prints the product with the module program to pdf:FOLDER and checks it
// against the bytes of the same product captured: one PDF, a page for each
// page eject, the product's lines as its text. Returns the PDF's path.
std::string expectPrintedAsCaptured(const Install& inst, const std::string& keys,
                                    std::map<std::string, std::string> env, double pitch,
                                    double paperWidth, double paperHeight) {
  const std::string stream = capturedStream(inst, keys);
  TempDir out;
  env["KLG_LPT1"] = "pdf:" + out.file("pdf");
  klgtest::runProgram(inst.dir.path, keys, nullptr, env);
  const std::string pdf = onlyPdf(out.file("pdf"));
  if (pdf.empty()) return pdf;
  EXPECT_EQ(pdftest::pageCount(pdf), static_cast<int>(pdftest::formFeeds(stream)));
  double scale = pdftest::formScale(paperWidth, paperHeight);
  EXPECT_EQ(pdftest::pdfText(pdf, pitch * scale), pdftest::streamText(inst, stream));
  // The folder goes with the test; the path is only for its name and size.
  std::string kept = inst.file(std::filesystem::path(pdf).filename().string());
  std::filesystem::copy_file(pdf, kept);
  return kept;
}

struct PaperCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::string pageSize;
  double width, height;
};

std::ostream& operator<<(std::ostream& os, const PaperCase& c) { return os << c.name; }

class ListingOnPaper : public ::testing::TestWithParam<PaperCase> {};

// A listing prints as one PDF: a page for each page eject, the listing's
// lines as its text, on the paper that is set.
TEST_P(ListingOnPaper, OnePdfPageForEachEjectWithTheListingsLines) {
  SKIP_WITHOUT_POPPLER();
  Install inst;
  const PaperCase& paper = GetParam();
  std::string pdf = expectPrintedAsCaptured(inst, kListing, paper.env, kCondensedPitch,
                                            paper.width, paper.height);
  std::string name = std::filesystem::path(pdf).filename().string();
  EXPECT_EQ(name.size(), 24u) << name;
  EXPECT_NE(pdftest::jobStem(name, "LPT1-20261222-"), "") << name;
  EXPECT_EQ(pdftest::pageSize(pdf), paper.pageSize);
  EXPECT_GE(pdftest::pageCount(pdf), 2) << "the listing should fill more than one page";
}

const PaperCase kPapers[] = {
    {"klg_paper_a4", {{"KLG_PAPER", "a4"}, {"PAPERSIZE", "letter"}}, "595.276 x 841.89 pts (A4)",
     kA4Width, kA4Height},
    {"klg_paper_letter", {{"KLG_PAPER", "letter"}, {"PAPERSIZE", "a4"}}, "612 x 792 pts (letter)",
     kLetterWidth, kLetterHeight},
    {"papersize_letter", {{"PAPERSIZE", "letter"}, {"KLG_PAPER", ""}}, "612 x 792 pts (letter)", kLetterWidth,
     kLetterHeight},
    {"papersize_a4", {{"PAPERSIZE", "a4"}, {"KLG_PAPER", ""}}, "595.276 x 841.89 pts (A4)", kA4Width, kA4Height},
};
INSTANTIATE_TEST_SUITE_P(Papers, ListingOnPaper, ::testing::ValuesIn(kPapers),
                         [](const ::testing::TestParamInfo<PaperCase>& c) { return std::string(c.param.name); });

// On the form, a compressed 88-line listing's characters stand 1/17.14 inch
// apart and its lines 1/8 inch: every word of every page where its column
// and line in the stream put it.
TEST(CompressedListing, CharactersAt17PerInchLinesAt8PerInch) {
  SKIP_WITHOUT_POPPLER();
  Install inst;
  const std::string stream = capturedStream(inst, kListing);
  PagesText lines;
  pdftest::streamText(inst, stream, &lines);
  TempDir out;
  klgtest::runProgram(inst.dir.path, kListing, nullptr,
                      {{"KLG_PAPER", "letter"}, {"KLG_LPT1", "pdf:" + out.path}});
  const std::string pdf = onlyPdf(out.path);
  std::vector<pdftest::BoxPage> pages = pdftest::pdfWords(pdf);
  ASSERT_EQ(pages.size(), pdftest::formFeeds(stream));
  const double scale = pdftest::formScale(kLetterWidth, kLetterHeight);
  const double across = kCondensedPitch * scale, down = 9 * scale;
  size_t checked = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const std::vector<std::string>& page = lines[p];
    // The first word of the page fixes the grid: its line and column.
    size_t firstLine = 0;
    while (firstLine < page.size() && page[firstLine].empty()) ++firstLine;
    ASSERT_LT(firstLine, page.size());
    size_t firstColumn = page[firstLine].find_first_not_of(' ');
    ASSERT_FALSE(pages[p].words.empty());
    const pdftest::Word& first = pages[p].words[0];
    const double left = first.xMin - static_cast<double>(firstColumn) * across;
    const double top = first.yMin - static_cast<double>(firstLine) * down;
    for (const pdftest::Word& w : pages[p].words) {
      double column = (w.xMin - left) / across, row = (w.yMin - top) / down;
      ASSERT_NEAR(column, std::round(column), 0.01) << w.text;
      ASSERT_NEAR(row, std::round(row), 0.01) << w.text;
      size_t r = static_cast<size_t>(std::lround(row)), c = static_cast<size_t>(std::lround(column));
      ASSERT_LT(r, page.size()) << w.text;
      // pdftotext's words are the printed ones: the text at that cell.
      ASSERT_EQ(page[r].substr(c, w.text.size()), w.text) << "line " << r << " column " << c;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000u);
}

struct ProductCase {
  const char* name;
  int persons;
  std::string keys;
  double pitch;  // points on the form
};

std::ostream& operator<<(std::ostream& os, const ProductCase& c) { return os << c.name; }

class Products : public ::testing::TestWithParam<ProductCase> {};

// The other printed products print the same way: their lines, their pages.
TEST_P(Products, PrintAsPdfPages) {
  SKIP_WITHOUT_POPPLER();
  Install inst(GetParam().persons);
  std::string pdf = expectPrintedAsCaptured(inst, GetParam().keys, {{"KLG_PAPER", "a4"}},
                                            GetParam().pitch, kA4Width, kA4Height);
  EXPECT_GE(pdftest::pageCount(pdf), 1);
}

const ProductCase kProducts[] = {
    {"surname_index", 200, kSurnameIndex, kPicaPitch},
    {"format_printout", 0, kFormatPrintout, kCondensedPitch},
};
INSTANTIATE_TEST_SUITE_P(Printed, Products, ::testing::ValuesIn(kProducts),
                         [](const ::testing::TestParamInfo<ProductCase>& c) { return std::string(c.param.name); });

// pdf:|COMMAND gets each job's PDF on its input; the reset on the way out,
// which prints nothing, starts no command.
TEST(PdfCommand, EachJobsPdfOnTheCommandsInput) {
  SKIP_WITHOUT_POPPLER();
  Install inst;
  const std::string stream = capturedStream(inst, kListing);
  TempDir out;
  const std::string target = "pdf:|echo job >> '" + out.file("jobs") + "'; cat > '" +
                             out.file("job.pdf") + "'";
  klgtest::runProgram(inst.dir.path, kListing + "<Esc><Esc>", nullptr,
                      {{"KLG_PAPER", "a4"}, {"KLG_LPT1", target}});
  EXPECT_EQ(readFile(out.file("jobs")), "job\n");
  EXPECT_EQ(pdftest::pdfFiles(inst.dir.path), std::vector<std::string>{}) << "a job it took is not kept";
  EXPECT_EQ(pdftest::pageCount(out.file("job.pdf")), static_cast<int>(pdftest::formFeeds(stream)));
  double scale = pdftest::formScale(kA4Width, kA4Height);
  EXPECT_EQ(pdftest::pdfText(out.file("job.pdf"), kCondensedPitch * scale),
            pdftest::streamText(inst, stream));
}

// A command that fails is the printer fault of every print command.
TEST(PdfCommand, AFailingCommandIsAPrinterFault) {
  Install inst;
  RunOptions options;
  options.lpt1 = "pdf:|cat >/dev/null; echo 'lp: no such queue' >&2; exit 2";
  auto run = runModule(inst.dir.path, kListingRun + "<Snap><Enter><Snap>", options);
  ASSERT_GE(run.frames.size(), 2u);
  const auto& fault = run.frames[0];
  EXPECT_EQ(fault.row_(fault.row).substr(0, 42), "ALIGN AND TURN ON PRINTER. Press <Enter> _");
  EXPECT_EQ(fault.row_(fault.row + 1), row80("lp: no such queue"));
  EXPECT_TRUE(frameHas(run.frames[1], "Special Features Module Main Menu:"));
}

// A PDF command that cannot take the job: the PDF is kept beside the
// numbered output files, with the pages and text that pdf:FOLDER writes
// for the same product, and named under the command's error line.
TEST(PdfCommand, APdfTheCommandCouldNotTakeIsKept) {
  SKIP_WITHOUT_POPPLER();
  struct Case {
    const char* name;
    std::string command;
    std::string errorLine;
  } cases[] = {
      {"false", "pdf:|false", "false: exit status 1"},
      {"exits non-zero after reading", "pdf:|cat >/dev/null; echo \"lp: Unable to connect to server\" >&2; exit 1",
       "lp: Unable to connect to server"},
  };
  Install printed;
  TempDir folder;
  klgtest::runProgram(printed.dir.path, kListing, nullptr,
                      {{"KLG_PAPER", "a4"}, {"KLG_LPT1", "pdf:" + folder.path}});
  const std::string direct = onlyPdf(folder.path);
  const double pitch = kCondensedPitch * pdftest::formScale(kA4Width, kA4Height);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install inst;
    std::vector<klgtest::Frame> frames;
    klgtest::runProgram(inst.dir.path, kListingRun + "<Snap><Enter><Snap>", &frames,
                        {{"KLG_PAPER", "a4"}, {"KLG_LPT1", c.command}});
    std::vector<std::string> kept = pdftest::pdfFiles(inst.dir.path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(pdftest::jobStem(kept[0], "LPT1-20261222-"), "") << kept[0];
    const std::string pdf = inst.file(kept[0]);
    EXPECT_EQ(pdftest::pageCount(pdf), pdftest::pageCount(direct));
    EXPECT_EQ(pdftest::pdfText(pdf, pitch), pdftest::pdfText(direct, pitch));
    ASSERT_GE(frames.size(), 2u);
    const auto& fault = frames[0];
    EXPECT_EQ(fault.row_(fault.row).substr(0, 42), "ALIGN AND TURN ON PRINTER. Press <Enter> _");
    EXPECT_EQ(fault.row_(fault.row + 1), row80(c.errorLine));
    EXPECT_EQ(fault.row_(fault.row + 2), row80("Kept as " + kept[0]));
  }
}

// A pdf:|command whose program went while the job was being collected
// cannot take the PDF when it is done: a printer fault that says why, and
// the PDF kept all the same.
TEST(PdfCommand, APdfWhoseCommandWentBeforeItsEndIsKept) {
  Install inst;
  const std::string lp = inst.file("lp");
  klgtest::writeFile(lp, "#!/bin/sh\ncat >/dev/null\n");
  ::chmod(lp.c_str(), 0755);
  RunOptions options;
  options.lpt1 = "pdf:|" + lp + " -d office";
  options.atWait = [&](const klgtest::Frame& f) {
    if (frameHas(f, "Press <Enter> to Begin")) ::unlink(lp.c_str());
  };
  auto run = runModule(inst.dir.path, kListingRun + "<Snap><Enter><Snap>", options);
  std::vector<std::string> kept = pdftest::pdfFiles(inst.dir.path);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(readFile(inst.file(kept[0])).substr(0, 5), "%PDF-");
  ASSERT_GE(run.frames.size(), 2u);
  const auto& fault = run.frames[0];
  EXPECT_EQ(fault.row_(fault.row).substr(0, 42), "ALIGN AND TURN ON PRINTER. Press <Enter> _");
  EXPECT_EQ(fault.row_(fault.row + 1), row80(lp + ": not found"));
  EXPECT_EQ(fault.row_(fault.row + 2), row80("Kept as " + kept[0]));
  EXPECT_TRUE(frameHas(run.frames[1], "Special Features Module Main Menu:"));
}

// A job that prints nothing and ejects nothing makes no file: the reset
// codes on the way out of the module are such a job.
TEST(PdfFolder, NoFileForAJobThatPrintsNothing) {
  Install inst;
  TempDir out;
  RunOptions options;
  options.lpt1 = "pdf:" + out.file("made/on/demand");
  // The user leaves the listing routine at once, then the module: the
  // start codes of the reset are all the printer gets.
  runModule(inst.dir.path, "3<Enter><Esc><Esc><Esc>", options);
  EXPECT_TRUE(std::filesystem::is_directory(out.file("made/on/demand"))) << "created at the opening";
  EXPECT_EQ(pdftest::pdfFiles(out.file("made/on/demand")), std::vector<std::string>{});
  EXPECT_EQ(pdftest::otherFiles(out.file("made/on/demand")), std::vector<std::string>{});
}

// Each product is a file of its own; a taken name gets -2, -3 ...
TEST(PdfFolder, EachProductANewFile) {
  Install inst;
  TempDir out;
  RunOptions options;
  options.lpt1 = "pdf:" + out.path;
  runModule(inst.dir.path, kListing + kListing + kListing, options);
  std::vector<std::string> pdfs = pdftest::pdfFiles(out.path);
  ASSERT_EQ(pdfs.size(), 3u);
  std::set<std::string> stems;
  for (const std::string& name : pdfs) {
    std::string stem = pdftest::jobStem(name, "LPT1-20261222-");
    ASSERT_NE(stem, "") << name;
    stems.insert(stem);
  }
  // Names of the same second are numbered on from the first.
  for (const std::string& stem : stems) {
    size_t same = std::count_if(pdfs.begin(), pdfs.end(),
                                [&](const std::string& n) { return n.rfind(stem, 0) == 0; });
    for (size_t k = 2; k <= same; ++k)
      EXPECT_TRUE(klgtest::exists(out.file(stem + "-" + std::to_string(k) + ".pdf"))) << stem << " " << k;
  }
}

// Two listings from one visit of the listing menu are two PDFs, each with
// the pages of its own listing, numbered from 1.
TEST(PdfFolder, TwoListingsFromOneMenuVisitAreTwoFiles) {
  SKIP_WITHOUT_POPPLER();
  Install inst;
  const std::string one = "2<Enter><Enter><Enter><Enter>";
  const std::string stream = capturedStream(inst, "3<Enter>" + one + "<Esc>");
  TempDir out;
  klgtest::runProgram(inst.dir.path, "3<Enter>" + one + one + "<Esc>", nullptr,
                      {{"KLG_PAPER", "a4"}, {"KLG_LPT1", "pdf:" + out.path}});
  std::vector<std::string> pdfs = pdftest::pdfFiles(out.path);
  ASSERT_EQ(pdfs.size(), 2u);
  const double pitch = kCondensedPitch * pdftest::formScale(kA4Width, kA4Height);
  for (const std::string& name : pdfs) {
    SCOPED_TRACE(name);
    EXPECT_EQ(pdftest::pageCount(out.file(name)), static_cast<int>(pdftest::formFeeds(stream)));
    EXPECT_EQ(pdftest::pdfText(out.file(name), pitch), pdftest::streamText(inst, stream));
  }
}

// A folder that cannot be made is the printer that cannot be opened.
TEST(PdfFolder, AFolderThatCannotBeMadeIsCheckPrinter) {
  Install inst;
  TempDir out;
  klgtest::writeFile(out.file("file"), "in the way");
  RunOptions options;
  options.lpt1 = "pdf:" + out.file("file/pdf");
  auto run = runModule(inst.dir.path, "3<Enter><Snap><Esc><Snap>", options);
  ASSERT_GE(run.frames.size(), 2u);
  EXPECT_EQ(run.frames[0].row_(run.frames[0].row), row80("CHECK PRINTER. Press <Enter> _"));
  EXPECT_TRUE(frameHas(run.frames[1], "Special Features Module Main Menu:"));
  EXPECT_EQ(readFile(out.file("file")), "in the way");
}

// The pages are drawn by the klgpdf program beside the module's own; a
// module without it cannot print to PDF and says so when the printer opens.
TEST(PdfFolder, WithoutTheConverterBesideTheModuleItIsCheckPrinter) {
  Install inst;
  TempDir bin, out;
  const std::string program = bin.file("klgspcft");
  std::filesystem::copy_file(KLG_MODULE_PROGRAM, program);
  std::vector<klgtest::Frame> frames;
  klgtest::runProgram(inst.dir.path, "3<Enter><Snap><Esc><Snap>", &frames,
                      {{"KLG_LPT1", "pdf:" + out.file("pdf")}}, program);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].row_(frames[0].row), row80("CHECK PRINTER. Press <Enter> _"));
  EXPECT_TRUE(frameHas(frames[1], "Special Features Module Main Menu:"));
  EXPECT_FALSE(std::filesystem::exists(out.file("pdf")));
}

// A full disk at the end of the job is OUT OF DISK SPACE, and no part of
// the PDF is left under any name.
TEST(PdfFolder, AFullDiskLeavesNoPartialPdf) {
  Install inst;
  TempDir out;
  klgtest::SmallDisk disk(out.file("disk"), "8k");
  if (!disk.mounted) GTEST_SKIP() << "a tmpfs cannot be mounted here (the test needs root)";
  RunOptions options;
  options.lpt1 = "pdf:" + disk.path;
  auto run = runModule(inst.dir.path, kListingRun + "<Snap><Enter><Snap>", options);
  ASSERT_GE(run.frames.size(), 2u);
  const auto& full = run.frames[0];
  EXPECT_EQ(full.row_(full.row).substr(0, 34), "OUT OF DISK SPACE. Press <Enter> _");
  EXPECT_TRUE(frameHas(run.frames[1], "Special Features Module Main Menu:"));
  EXPECT_EQ(pdftest::pdfFiles(disk.path), std::vector<std::string>{});
  EXPECT_EQ(pdftest::otherFiles(disk.path), std::vector<std::string>{});
}

// The system calls of a module run that make its output last: its
// flushes and renames as strace shows them, one a line, file
// descriptors with their paths.
std::vector<std::string> durabilityCalls(const Install& inst, const std::string& keys,
                                         const std::string& printer) {
  TempDir bin;
  const std::string log = bin.file("strace.log");
  klgtest::writeFile(bin.file("module"),
                     // The leak checker of a sanitizer build refuses to run traced.
                     "#!/bin/sh\nASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                     "exec strace -f -y -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o '" +
                         log + "' '" + KLG_MODULE_PROGRAM + "' \"$@\"\n");
  ::chmod(bin.file("module").c_str(), 0755);
  klgtest::runProgram(inst.dir.path, keys, nullptr, {{"KLG_LPT1", printer}}, bin.file("module"));
  std::vector<std::string> calls;
  std::istringstream in(readFile(log));
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  return calls;
}

// The first successful call from `from` on naming `with`; calls.size() if none.
size_t firstCall(const std::vector<std::string>& calls, const std::string& call,
                 const std::string& with, size_t from = 0) {
  for (size_t i = from; i < calls.size(); ++i) {
    const std::string& c = calls[i];
    if (c.find(" " + call + "(") != std::string::npos && c.find(with) != std::string::npos &&
        c.size() > 3 && c.compare(c.size() - 3, 3, "= 0") == 0)
      return i;
  }
  return calls.size();
}

// A product said to be done survives a power loss: the PDF is flushed,
// then renamed to its name, then its folder flushed; a capture file is
// flushed when its job ends.
TEST(Durability, PdfFlushedRenamedFolderFlushedAndCaptureFlushed) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is not installed or may not trace here";
  Install inst;
  TempDir out;
  std::vector<std::string> calls = durabilityCalls(inst, kListing, "pdf:" + out.path);
  const std::string pdf = onlyPdf(out.path);
  ASSERT_NE(pdf, "");
  const std::string temporary = out.path + "/." + std::filesystem::path(pdf).filename().string();
  size_t flushed = firstCall(calls, "fsync", "<" + temporary);
  size_t renamed = firstCall(calls, "renameat2", "\"" + pdf + "\"");
  ASSERT_LT(flushed, calls.size()) << "the PDF is not flushed";
  ASSERT_LT(renamed, calls.size()) << "the PDF is not renamed";
  EXPECT_LT(flushed, renamed);
  EXPECT_LT(firstCall(calls, "fsync", "<" + out.path + ">", renamed), calls.size())
      << "the folder is not flushed after the rename";

  const std::string capture = out.file("capture.prn");
  calls = durabilityCalls(inst, kListing, capture);
  EXPECT_LT(firstCall(calls, "fsync", "<" + capture + ">"), calls.size()) << "the capture file is not flushed";
}

// The converter, built beside the module program, on the a4 paper; its exit status.
int runConverter(const std::string& arguments) {
  std::string tool = std::filesystem::path(KLG_MODULE_PROGRAM).parent_path() / "klgpdf";
  std::string command = "KLG_PAPER=a4 '" + tool + "' " + arguments + " 2>/dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// klgpdf answers --help and --version as the module does; the module's
// own help names the paper setting and the converter.
TEST(Converter, HelpAndVersion) {
  TempDir dir;
  std::string tool = std::filesystem::path(KLG_MODULE_PROGRAM).parent_path() / "klgpdf";
  std::string help = pdftest::commandOutput("cd '" + dir.path + "' && '" + tool + "' --help");
  EXPECT_EQ(help.rfind("usage: klgpdf [--paper NAME] INPUT [OUTPUT.pdf]\n", 0), 0u) << help;
  EXPECT_NE(help.find("KLG_PAPER"), std::string::npos) << help;
  EXPECT_EQ(std::system(("'" + tool + "' --help >/dev/null").c_str()), 0);
  std::string version = pdftest::commandOutput("'" + tool + "' --version");
  EXPECT_EQ(version.rfind("klgpdf ", 0), 0u) << version;
  EXPECT_EQ(version.find('\n'), version.size() - 1) << "one line";
  EXPECT_EQ(std::system(("'" + tool + "' --version >/dev/null").c_str()), 0);
  EXPECT_EQ(runConverter("--colour"), 2);
  EXPECT_EQ(pdftest::otherFiles(dir.path), std::vector<std::string>{}) << "no file made";
  std::string moduleHelp = pdftest::commandOutput("'" + std::string(KLG_MODULE_PROGRAM) + "' --help");
  EXPECT_NE(moduleHelp.find("KLG_PAPER"), std::string::npos) << moduleHelp;
  EXPECT_NE(moduleHelp.find("klgpdf(1)"), std::string::npos) << moduleHelp;
}

// Where a form's point (from its top left corner) lands on the a4 paper:
// the form centred and scaled to fit inside the margins.
struct OnPaper {
  double scale = pdftest::formScale(kA4Width, kA4Height);
  double left = (kA4Width - 612 * scale) / 2, top = (kA4Height - 792 * scale) / 2;
  double x(double formX) const { return left + formX * scale; }
  double y(double formY) const { return top + formY * scale; }
};

// DejaVu Sans Mono's ascent and descent (of 2048 units): where pdftotext's
// box of a word has its baseline.
double baselineOf(const pdftest::Word& w, double yMax) {
  return w.yMin + (yMax - w.yMin) * 1901.0 / (1901.0 + 483.0);
}

// Each character at its absolute place on the paper: a quarter inch into
// the form, 1/10 inch a pica cell, lines 1/6 inch apart with the baseline
// 7.5 points below the line's top; every page alike.
TEST(Converter, GlyphsAtTheirAbsolutePlaceOnThePaper) {
  SKIP_WITHOUT_POPPLER();
  struct Cell {
    int line, column;
    std::string text;
  } cells[] = {{0, 0, "A"}, {0, 40, "B"}, {1, 7, "C"}, {5, 0, "D"}, {20, 79, "E"}, {60, 3, "F"}};
  std::string page;
  int line = 0, column = 0;
  for (const Cell& c : cells) {
    for (; line < c.line; ++line, column = 0) page += "\r\n";
    page += std::string(static_cast<size_t>(c.column - column), ' ') + c.text;
    column = c.column + static_cast<int>(c.text.size());
  }
  page += "\r\n\f";
  TempDir dir;
  klgtest::writeFile(dir.file("cells.prn"), page + page);
  ASSERT_EQ(runConverter("'" + dir.file("cells.prn") + "'"), 0);
  std::string xml = pdftest::commandOutput("pdftotext -bbox '" + dir.file("cells.prn.pdf") + "' -");
  std::vector<pdftest::BoxPage> pages = pdftest::pdfWords(dir.file("cells.prn.pdf"));
  ASSERT_EQ(pages.size(), 2u);
  const OnPaper paper;
  size_t yMaxAt = 0;
  for (const pdftest::BoxPage& p : pages) {
    ASSERT_EQ(p.words.size(), std::size(cells));
    for (size_t i = 0; i < p.words.size(); ++i) {
      const pdftest::Word& w = p.words[i];
      const Cell& c = cells[i];
      SCOPED_TRACE(c.text);
      EXPECT_EQ(w.text, c.text);
      yMaxAt = xml.find("yMax=\"", xml.find(">" + c.text + "</word>", yMaxAt) - 40) + 6;
      double yMax = std::stod(xml.substr(yMaxAt));
      EXPECT_NEAR(w.xMin, paper.x(18 + 7.2 * c.column), 0.01);
      EXPECT_NEAR(baselineOf(w, yMax), paper.y(12.0 * c.line + 7.5), 0.05);
    }
  }
}

// pdftohtml marks text drawn in a bold face <b>, in an oblique one <i>:
// the face each mode draws with.
TEST(Converter, EachModeDrawnInItsFace) {
  SKIP_WITHOUT_POPPLER();
  TempDir dir;
  klgtest::writeFile(dir.file("faces.prn"), "\x1b" "EBold\x1b" "F \x1b" "4Italic\x1b" "5 \x1b" "G\x1b" "4Both\x1b" "H\x1b" "5 Plain\r\n\f");
  ASSERT_EQ(runConverter("'" + dir.file("faces.prn") + "'"), 0);
  std::string xml = pdftest::commandOutput("pdftohtml -xml -stdout -i -q '" + dir.file("faces.prn.pdf") + "'");
  std::map<std::string, std::string> faceOf;  // word -> "b", "i", "bi" or ""
  for (size_t at = 0; (at = xml.find("<text ", at)) != std::string::npos; ++at) {
    size_t text = xml.find('>', at) + 1;
    std::istringstream words(xml.substr(text, xml.find("</text>", text) - text));
    for (std::string word; words >> word;) {
      std::string face, bare;
      face += word.find("<b>") != std::string::npos ? "b" : "";
      face += word.find("<i>") != std::string::npos ? "i" : "";
      for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '<') i = word.find('>', i);
        else bare += word[i];
      }
      faceOf[bare] = face;
    }
  }
  EXPECT_EQ(faceOf, (std::map<std::string, std::string>{
                        {"Bold", "b"}, {"Italic", "i"}, {"Both", "bi"}, {"Plain", ""}}))
      << xml;
  // The embedded faces themselves, by name.
  std::string fonts = pdftest::commandOutput("pdffonts '" + dir.file("faces.prn.pdf") + "'");
  for (const char* face : {"+DejaVuSansMono ", "+DejaVuSansMono-Bold ", "+DejaVuSansMono-Oblique ",
                           "+DejaVuSansMono-BoldOblique "})
    EXPECT_NE(fonts.find(face), std::string::npos) << face << fonts;
}

// A grey picture of the first page at 4 pixels a point.
struct Picture {
  int width = 0, height = 0;
  std::string pixels;
  int at(double x, double y) const {
    int px = static_cast<int>(x * 4), py = static_cast<int>(y * 4);
    if (px < 0 || py < 0 || px >= width || py >= height) return 255;
    return static_cast<unsigned char>(pixels[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)]);
  }
};

Picture firstPage(const std::string& pdf, const std::string& dir) {
  Picture p;
  std::system(("pdftoppm -gray -r 288 -f 1 -l 1 -singlefile '" + pdf + "' '" + dir + "/page'").c_str());
  std::string pgm = readFile(dir + "/page.pgm");
  std::istringstream in(pgm);
  std::string magic;
  int maxValue = 0;
  in >> magic >> p.width >> p.height >> maxValue;
  if (magic != "P5") return {};
  p.pixels = pgm.substr(static_cast<size_t>(in.tellg()) + 1);
  return p;
}

// Underlined text has a line under each of its cells, and only there.
TEST(Converter, TheUnderlineIsDrawnUnderItsCellsOnly) {
  SKIP_WITHOUT_POPPLER();
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is missing";
  TempDir dir;
  klgtest::writeFile(dir.file("under.prn"), "\x1b-\x01UNDER\x1b-\x00 PLAIN\r\n\f");
  ASSERT_EQ(runConverter("'" + dir.file("under.prn") + "'"), 0);
  Picture page = firstPage(dir.file("under.prn.pdf"), dir.path);
  ASSERT_GT(page.width, 0);
  const OnPaper paper;
  // The band of the line: 1.6 to 2.2 points below the baseline.
  auto darkest = [&](double formX) {
    int dark = 255;
    for (double y = 7.5 + 1.6; y <= 7.5 + 2.2; y += 0.1) dark = std::min(dark, page.at(paper.x(formX), paper.y(y)));
    return dark;
  };
  for (double x = 18.5; x < 18 + 5 * 7.2 - 0.5; x += 0.5) ASSERT_LT(darkest(x), 100) << "under UNDER at " << x;
  EXPECT_GT(darkest(17.5), 200) << "before the first cell";
  for (double x = 18 + 5 * 7.2 + 0.5; x < 18 + 11 * 7.2; x += 0.5) ASSERT_GT(darkest(x), 200) << "under PLAIN at " << x;
}

// The converter's manual page renders and says where it must stand.
TEST(Converter, ItsManualPage) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man-db is not installed";
  const std::string page = std::string(KLG_DATA_DIR) + "/../man/klgpdf.1";
  std::string shown = pdftest::commandOutput("MANWIDTH=80 man -l '" + page + "' 2>&1 | cat");
  EXPECT_NE(shown.find("klgpdf - turn a captured dot-matrix printer stream into a PDF"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("KLG_PAPER"), std::string::npos);
  std::string module = pdftest::commandOutput("MANWIDTH=80 man -l '" + std::string(KLG_DATA_DIR) +
                                              "/../man/klgspcft.1' 2>&1 | cat");
  EXPECT_NE(module.find("klgpdf(1)"), std::string::npos);
  EXPECT_NE(module.find("KLG_JOB_TITLE"), std::string::npos);
}

// A stream that prints nothing, or no stream, gives no file.
TEST(Converter, NothingPrintedNothingWritten) {
  SKIP_WITHOUT_POPPLER();
  TempDir dir;
  klgtest::writeFile(dir.file("codes.prn"), "\x1b@\x0f\x1b" "0\x1b" "CX\r\n");
  klgtest::writeFile(dir.file("eject.prn"), "\f");
  EXPECT_EQ(runConverter("'" + dir.file("codes.prn") + "'"), 1);
  EXPECT_EQ(runConverter("'" + dir.file("missing.prn") + "'"), 1);
  EXPECT_EQ(runConverter(""), 2);
  EXPECT_EQ(pdftest::pdfFiles(dir.path), std::vector<std::string>{});
  // A form feed alone is one blank page, written where it is asked for.
  EXPECT_EQ(runConverter("'" + dir.file("eject.prn") + "' '" + dir.file("blank.pdf") + "'"), 0);
  EXPECT_EQ(pdftest::pdfFiles(dir.path), std::vector<std::string>{"blank.pdf"});
  EXPECT_EQ(pdftest::pageCount(dir.file("blank.pdf")), 1);
}

// The four faces of the font are embedded, and every CP437 character and
// style comes back as its text.
TEST(Converter, FontsEmbeddedAndEveryCharacterKeptAsText) {
  SKIP_WITHOUT_POPPLER();
  TempDir dir;
  std::string stream = "\x1b" "E" "Bold\x1b" "F \x1b" "4" "Italic\x1b" "E" "Both\x1b" "5\x1b" "F\r\n";
  std::string all;
  for (int c = 0x21; c <= 0xFE; ++c)
    if (c != 0x7F) all += static_cast<char>(c);
  stream += all + "\r\n\f";
  klgtest::writeFile(dir.file("chart.prn"), stream);
  ASSERT_EQ(runConverter("'" + dir.file("chart.prn") + "'"), 0);
  std::string fonts = pdftest::commandOutput("pdffonts '" + dir.file("chart.prn.pdf") + "'");
  for (const char* face : {"DejaVuSansMono ", "DejaVuSansMono-Bold ", "DejaVuSansMono-Oblique ",
                           "DejaVuSansMono-BoldOblique "}) {
    size_t at = fonts.find(std::string("+") + face);
    ASSERT_NE(at, std::string::npos) << face << "\n" << fonts;
    std::string line = fonts.substr(at, fonts.find('\n', at) - at);
    EXPECT_NE(line.find(" yes yes yes "), std::string::npos) << "embedded, subset, with Unicode: " << line;
  }
  PagesText text = pdftest::pdfText(dir.file("chart.prn.pdf"), 7.2 * pdftest::formScale(kA4Width, kA4Height));
  // 221 characters: two full lines of 80 and the rest.
  EXPECT_EQ(text, (PagesText{{"Bold ItalicBoth", klg::cp437ToUtf8(all.substr(0, 80)),
                              klg::cp437ToUtf8(all.substr(80, 80)), klg::cp437ToUtf8(all.substr(160))}}));
}

// klgpdf turns a captured stream into the same pages as the printer makes.
TEST(Converter, ACapturedListingGivesTheSamePdfText) {
  SKIP_WITHOUT_POPPLER();
  Install inst;
  runModule(inst.dir.path, "35<Enter>2<Enter><Enter><Enter><Esc>");
  ASSERT_TRUE(klgtest::exists(inst.file("PRINTSPC.1")));
  TempDir out;
  klgtest::runProgram(inst.dir.path, kListing, nullptr,
                      {{"KLG_PAPER", "a4"}, {"KLG_LPT1", "pdf:" + out.file("direct")}});
  const std::string direct = onlyPdf(out.file("direct"));
  ASSERT_EQ(runConverter("'" + inst.file("PRINTSPC.1") + "'"), 0);
  const std::string converted = inst.file("PRINTSPC.1.pdf");
  EXPECT_EQ(pdftest::pageCount(converted), pdftest::pageCount(direct));
  double pitch = kCondensedPitch * pdftest::formScale(kA4Width, kA4Height);
  PagesText text = pdftest::pdfText(converted, pitch);
  EXPECT_EQ(text, pdftest::pdfText(direct, pitch));
  EXPECT_GT(text.size(), 1u);
}

}  // namespace
