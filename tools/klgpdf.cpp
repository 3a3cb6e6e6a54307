// klgpdf: turns a captured printer stream (PRINTSPC.n, LPT1.PRN, any file of
// Epson ESC/P text) into a PDF, the same way the pdf: printers print.
//
//   klgpdf [--paper NAME] INPUT [OUTPUT.pdf]
//   klgpdf --help | --version
//
// The output defaults to INPUT with ".pdf" added, beside it; "-" reads the
// stream from standard input or writes the PDF to standard output (the
// module's PDF printers use both). The paper is NAME, else KLG_PAPER (a4,
// letter, or another paper name libpaper knows), else the machine's default
// paper. A PDF file is written to a temporary name in the output's folder
// and renamed at the end, so a failed run leaves no part file.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "printer/escp_render.h"
#include "platform/files/files.h"
#include "printer/pdf.h"

#ifndef KLG_VERSION
#define KLG_VERSION "unknown"
#endif

namespace {

constexpr char kUsage[] = "usage: klgpdf [--paper NAME] INPUT [OUTPUT.pdf]\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

int help() {
  std::cout << kUsage
            << "Turns a captured Epson ESC/P printer stream (PRINTSPC.n, LPT1.PRN, a kept\n"
               "LPT1-YYYYMMDD-HHMMSS.prn) into a PDF, as the pdf: printers of klgspcft print.\n"
               "\n"
               "  INPUT         the stream; - for standard input\n"
               "  OUTPUT.pdf    the PDF; - for standard output; default INPUT with .pdf added\n"
               "  --paper NAME  the paper (a4, letter, any name libpaper knows); default\n"
               "                KLG_PAPER, then the machine's default paper\n"
               "  --help        show this text\n"
               "  --version     show the version\n"
               "\n"
               "Exits 1, writing nothing, when the stream prints nothing. The pdf: printers\n"
               "of klgspcft run the klgpdf in klgspcft's own folder; see klgpdf(1).\n";
  return 0;
}

bool readStream(const std::string& input, std::string& stream) {
  if (input == "-") {
    stream.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  std::ifstream in(input, std::ios::binary);
  if (!in.is_open()) {
    std::cerr << "klgpdf: cannot open " << input << ": " << std::strerror(errno) << "\n";
    return false;
  }
  stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) std::cerr << "klgpdf: cannot read " << input << "\n";
  return !in.bad();
}

bool writeToStandardOutput(const std::string& pdf) {
  size_t done = 0;
  while (done < pdf.size()) {
    ssize_t n = ::write(1, pdf.data() + done, pdf.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return help();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "klgpdf " << KLG_VERSION << "\n";
    return 0;
  }
  const char* paperName = std::getenv("KLG_PAPER");
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--paper") == 0) {
    paperName = argv[2];
    first = 3;
  }
  const int operands = argc - first;
  if (operands < 1 || operands > 2 || argv[first][0] == '\0') return usage();
  const std::string input = argv[first];
  if (operands == 1 && input == "-") return usage();
  // An option it does not know is no file name.
  for (int i = first; i < argc; ++i)
    if (argv[i][0] == '-' && argv[i][1] != '\0') return usage();
  const std::string output = operands == 2 ? argv[first + 1] : input + ".pdf";
  std::string stream;
  if (!readStream(input, stream)) return 1;
  std::vector<klg::PrintedPage> pages = klg::renderPrinterStream(stream);
  if (pages.empty()) {
    std::cerr << "klgpdf: " << input << " prints nothing; no PDF written\n";
    return 1;
  }
  std::string pdf;
  if (klg::drawPdf(pages, klg::paperSize(paperName ? paperName : ""), pdf) != 0) {
    std::cerr << "klgpdf: the PDF could not be made (is fonts-dejavu-core installed?)\n";
    return 1;
  }
  if (output == "-") {
    if (writeToStandardOutput(pdf)) return 0;
    std::cerr << "klgpdf: cannot write the PDF to standard output\n";
    return 1;
  }
  if (klg::writeHostFileReplacing(output, pdf) != 0) {
    std::cerr << "klgpdf: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
