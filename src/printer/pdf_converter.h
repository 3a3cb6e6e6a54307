// The PDF printers draw their pages with the klgpdf converter that stands
// beside the module's program: the drawing libraries (cairo, fontconfig,
// FreeType) are then loaded only by a job that prints, not at every start
// of the module.
#pragma once
#include <string>

namespace klg {

// 0 when the converter is there and may be run, else the error code and,
// in `reason`, why.
int pdfConverterReady(std::string* reason = nullptr);

// The printer stream as a PDF on the named paper ("" for the machine's
// default). 0, or a printer fault when the converter fails.
int convertToPdf(const std::string& stream, const std::string& paper, std::string& pdf);

}  // namespace klg
