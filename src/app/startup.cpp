#include "app/startup.h"

#include "app/failure.h"
#include "app/mainmenu.h"
#include "app/module.h"
#include "app/switching.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "db/records.h"
#include "drivers/formats.h"
#include "output/output.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "selection/search_array.h"

namespace klg {
namespace {

bool isYes(const std::string& s) { return s == "Y"; }

void takeColours(Module& m, const std::string* lines) {
  m.cfg.foreground = readInt16(lines[3]);
  m.cfg.background = readInt16(lines[4]);
  m.cfg.border = readInt16(lines[5]);
  normalColors(m);
  // The mask keeps the border in 0 to 15: a value of 17 becomes 1.
  m.screen().border = static_cast<uint8_t>(m.cfg.border & 15);
  cls(m);
}

void printerChoice(Module& m) {
  Config& c = m.cfg;
  bool printer1 = readInteger(c.pi[9]) == 1;
  c.printerCodeIndex = printer1 ? kFilePtrCode1 : kFilePtrCode2;
  c.altPrinterDefault = printer1 ? "0" : "1";
  long which = readInteger(c.pi[9]);
  if (which == 1) c.compressedDefault = c.pi[10] == "CON" ? "1" : "0";
  else if (which == 2) c.compressedDefault = c.pi[11] == "CON" ? "1" : "0";
  else c.compressedDefault.clear();
}

void checkProgramInfoExists(Module& m) {
  // No loop is needed: for a missing file this step always throws, either to restart or to end the
  // module.
  if (!fileExists(m.settings(), m.cfg.fileNames[kFileProgInfo]))
    reportFailure(m, Step::ProgInfoExists, kErrFileNotFound);
}

void loadDatabaseInfo(Module& m) {
  while (!fileExists(m.settings(), m.cfg.fileNames[kFileDbi]))
    reportFailure(m, Step::DbiExists, kErrFileNotFound);
  loadLines(m, kFileDbi, kDatabaseInfoLines, m.cfg.dbi.data());
}

void deriveDatabaseSettings(Module& m) {
  Config& c = m.cfg;
  takeDatabaseSettings(c);
  m.sur.include = c.dbi[35] == "LOGID" ? 2 : 1;
  m.sur.startDefault = 1;
  m.sur.endDefault = c.pedCount;
  if (isYes(c.dbi[6])) takeColours(m, c.dbi.data());
}

}  // namespace

bool startUp(Module& m) {
  Screen& s = m.screen();
  screenColor(s, 7, 0);
  cls(m);
  Config& c = m.cfg;
  m.key.cursorChar = 95;
  m.key.blinkDelay = 5000;
  m.key.upperCasing = true;
  // The search array is empty already: each start-up, a restart's too, has
  // a module state of its own, made just before.
  setFixedFileNames(c);
  checkProgramInfoExists(m);
  loadLines(m, kFileProgInfo, kProgramInfoLines, c.pi.data());
  composeDatabaseNames(c);
  c.pauseLength = readInt16(c.pi[34]);
  takeColours(m, c.pi.data());
  c.inactiveOption = readInt16(c.pi[20]);
  long def = readInteger(c.pi[58]);
  c.defaultFormat = static_cast<int16_t>(def < 1 || def > 20 ? 7 : def);
  printerChoice(m);
  m.key.cursorChar = readInt16(c.pi[71]) & 255;
  m.key.blinkDelay = readInt16(c.pi[72]);
  if (c.pi[87] != "Y" && c.pi[87] != "N") c.pi[87] = "Y";
  if (!dateStampCheck(m)) {
    cls(m);
    beep(m);
    locate(m, 1, 1);
    print(m, "Modules Menu (MM) Module must be run first.");
    pause(m);
    endModuleScreen(m);
    return false;
  }
  setUpPrinter(m);
  loadDatabaseInfo(m);
  deriveDatabaseSettings(m);
  loadFieldCatalog(m);
  return true;
}

void menuReentry(Module& m) {
  // A product left by a failure ends here, before the main menu comes back.
  endProduct(m);
  resetOutputSettings(m);
  // An array already in memory is kept, so the offer to load one is made only while there is none.
  if (m.arr.kind == ArrayKind::None) offerLoad(m);
  chooseStartingFormat(m);
  mainMenu(m);
}

}  // namespace klg
