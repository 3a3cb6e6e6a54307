// Printed pages drawn as a PDF document on the machine's paper.
#pragma once
#include <string>
#include <vector>

#include "printer/escp_render.h"

namespace klg {

struct PaperSize {
  std::string name;
  double width = 612;  // points
  double height = 792;
};

// The paper a name (for example "a4" or "letter") stands for; an empty or
// unknown name gives the machine's default paper (PAPERSIZE, /etc/papersize).
PaperSize paperSize(const std::string& name);

// The pages as a PDF: each form scaled down only as far as it must be to fit
// inside 6 mm margins, centred on the paper, its text kept as searchable
// text in DejaVu Sans Mono. 0, or an error code when no document could be made.
int drawPdf(const std::vector<PrintedPage>& pages, const PaperSize& paper, std::string& pdf);

}  // namespace klg
