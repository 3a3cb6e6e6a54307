#include "app/config.h"
#include "app/module.h"
#include "console/text.h"
#include "output/output.h"

namespace klg {

void setUpPrinter(Module& m) {
  m.out.codeFileIndex = m.cfg.printerCodeIndex;
  m.out.sw.printer2 = m.cfg.altPrinterDefault == "1";
  loadPrinterCodes(m);
}

void loadPrinterCodes(Module& m) {
  loadLines(m, m.out.codeFileIndex, 11, m.out.codes.data());
  bool first = m.out.codeFileIndex == kFilePtrCode1;
  m.out.mode2Name = m.cfg.pi[first ? 73 : 75];
  m.out.mode3Name = m.cfg.pi[first ? 74 : 76];
}

void resetOutputSettings(Module& m) {
  OutputSettings& sw = m.out.sw;
  sw.compressed = m.cfg.compressedDefault == "1";
  sw.mode2 = false;
  sw.mode3 = false;
  sw.lines88 = true;
  sw.toFile = false;
  sw.printer2 = m.cfg.altPrinterDefault == "1";
  sw.eject85 = true;
  sw.toScreen = false;
  m.out.pageEjectLine = 85;
  // The codes follow the printer switch: after a product on the other
  // printer the default printer gets its own codes and mode names back.
  int index = sw.printer2 ? kFilePtrCode2 : kFilePtrCode1;
  if (m.out.codeFileIndex != index) {
    m.out.codeFileIndex = index;
    loadPrinterCodes(m);
  }
}

}  // namespace klg
