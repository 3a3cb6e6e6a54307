// klgpdf: turns a captured printer stream (PRINTSPC.n, LPT1.PRN, any file of
// Epson ESC/P text) into a PDF, the same way the pdf: printers print.
//
//   klgpdf INPUT [OUTPUT.pdf]
//
// The output defaults to INPUT with ".pdf" added, beside it. The paper is
// KLG_PAPER (a4, letter, or another paper name libpaper knows), else the
// machine's default paper. The PDF is written to a temporary name in the
// output's folder and renamed at the end, so a failed run leaves no part file.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "output/escp_render.h"
#include "platform/files.h"
#include "platform/pdf.h"

namespace {

int usage() {
  std::cerr << "usage: klgpdf INPUT [OUTPUT.pdf]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || argv[1][0] == '\0') return usage();
  const std::string input = argv[1];
  const std::string output = argc == 3 ? argv[2] : input + ".pdf";
  std::ifstream in(input, std::ios::binary);
  if (!in.is_open()) {
    std::cerr << "klgpdf: cannot open " << input << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::cerr << "klgpdf: cannot read " << input << "\n";
    return 1;
  }
  std::vector<klg::PrintedPage> pages = klg::renderPrinterStream(stream);
  if (pages.empty()) {
    std::cerr << "klgpdf: " << input << " prints nothing; no PDF written\n";
    return 1;
  }
  const char* paperName = std::getenv("KLG_PAPER");
  std::string pdf;
  if (klg::drawPdf(pages, klg::paperSize(paperName ? paperName : ""), pdf) != 0) {
    std::cerr << "klgpdf: the PDF could not be made (is fonts-dejavu-core installed?)\n";
    return 1;
  }
  if (klg::writeHostFileReplacing(output, pdf) != 0) {
    std::cerr << "klgpdf: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
