#include "app/failure.h"

#include "app/module.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "drivers/formats.h"
#include "platform/errors.h"

namespace klg {
namespace {

using Kind = Unwind::Kind;

// Whatever the flow goes on with, an unfinished file that was to replace
// another is given up first: the old file stays as it was.
[[noreturn]] void leave(Module& m, Kind kind) {
  channelAbandonReplacement(m.out.channel);
  throw Unwind{kind};
}

// A printer that failed says why on the lines under the message; the wait
// stays at the end of the message.
void showCommandFailure(Module& m) {
  std::string& why = m.out.channel.failureText;
  if (why.empty()) return;
  int row = cursorRow(m), col = cursorCol(m);
  for (size_t from = 0; from <= why.size();) {
    size_t end = why.find('\n', from);
    if (end == std::string::npos) end = why.size();
    int before = cursorRow(m);
    newLine(m);
    if (cursorRow(m) <= before) --row;  // the screen scrolled up under the message
    print(m, why.substr(from, end - from));
    from = end + 1;
  }
  why.clear();
  locate(m, row, col);
}

void waitAnyKey(Module& m) {
  showCommandFailure(m);
  keyEntry(m, 1);
}

void newLineMessage(Module& m, const std::string& text) {
  newLine(m);
  print(m, text);
}

// Rows 5 and 6: the two-line disk message until Enter or Esc.
bool askEnterOrEsc(Module& m, const std::string& first, const std::string& second) {
  for (;;) {
    cls(m);
    print(m, first);
    newLine(m);
    print(m, second);
    keyEntry(m, 1);
    if (lastKeyIsEnter(m)) return true;
    if (lastKeyIsEsc(m)) return false;
    beep(m);
  }
}

bool isPrinter(const std::string& device) { return device == "LPT1:" || device == "LPT2:"; }

// The message of rows 17 to 20, any key, then the main menu through the
// re-entry. While the driver file is created the re-entry would only try
// again: Esc there leaves for the Modules Menu, as row 21 does.
[[noreturn]] void reentryAfter(Module& m, Step step) {
  waitAnyKey(m);
  if (step == Step::DriverFileCreate && lastKeyIsEsc(m)) leave(m, Kind::LeaveToModulesMenu);
  leave(m, Kind::MenuReentry);
}

// Rows 17 to 21: any step not taken by its own row.
[[noreturn]] void generalRows(Module& m, Step step, int code) {
  switch (code) {
    case kErrDiskFull:
      newLineMessage(m, "OUT OF DISK SPACE. Press <Enter> ");
      reentryAfter(m, step);
    case kErrBadRecordNumber:
      newLineMessage(m, "TRYING TO LOAD BAD RECORD NUMBER. Re-check pointers.");
      newLineMessage(m, "Press <Enter> ");
      reentryAfter(m, step);
    case kErrDeviceFault:
    case kErrOutOfPaper:
      newLineMessage(m, "ALIGN AND TURN ON PRINTER. Press <Enter> ");
      reentryAfter(m, step);
    case kErrDiskNotReady:
      newLineMessage(m, "CLOSE DISK DRIVE DOOR. Press <Enter> ");
      reentryAfter(m, step);
    default:
      newLineMessage(m, "Error" + numberField(code) + "has occurred in line" +
                            numberField(static_cast<int>(step)) + ", Press <Enter> ");
      waitAnyKey(m);
      leave(m, Kind::LeaveToModulesMenu);
  }
}

}  // namespace

Outcome reportFailure(Module& m, Step step, int code) {
  switch (step) {
    case Step::SurExistsAtLoadOffer:
    case Step::SurRecordRead:
    case Step::ArrExistsAtLoadOffer:
    case Step::PedExistsAfterArrayLoad:
      return Outcome::Continue;
    default:
      break;
  }
  beep(m);
  switch (step) {
    case Step::ProgInfoExists:
      if (code != kErrFileNotFound) break;
      if (askEnterOrEsc(m, "If Disk #1 is not inserted, reinsert and press <Enter> ",
                        "ELSE Press <Esc> to Exit "))
        leave(m, Kind::Restart);
      leave(m, Kind::EndModule);
    case Step::DbiExists:
      if (code != kErrFileNotFound) break;
      if (askEnterOrEsc(m, m.cfg.fileNames[kFileDbi] +
                               " not found, insert correct disk and press <Enter>",
                        "ELSE press <Esc> to Exit "))
        return Outcome::Retry;
      leave(m, Kind::LeaveToModulesMenu);
    case Step::LoadLinesRead:
      if (code != kErrReadPastEnd) break;
      newLineMessage(m, m.cfg.fileNames[m.cfg.currentFileIndex] +
                            " Not Readable, See Appendix for Assistance, Press <Enter> ");
      waitAnyKey(m);
      leave(m, Kind::LeaveToModulesMenu);
    case Step::PedExistsAtOpen:
      newLineMessage(m, "* " + m.cfg.pedName + " NOT FOUND *  Press <Enter> ");
      waitAnyKey(m);
      leave(m, Kind::LeaveToModulesMenu);
    case Step::NumberedFileExists:
      return Outcome::Continue;
    case Step::Disk1MarkerExists:
      cls(m);
      print(m, "About to Re-Write PROGINFO.KLG, Reinsert DISK #1 and Press <Enter>  ");
      waitAnyKey(m);
      newLine(m);
      cls(m);
      return Outcome::Retry;
    case Step::DiskMarkerExists:
      return Outcome::Retry;
    case Step::StartOutputCompressedCode:
      if (m.out.printerCodesSent != "1") break;
      return Outcome::Continue;
    case Step::StartModuleByCode:
      return Outcome::Continue;
    case Step::OutputOpen:
      if (!isPrinter(m.out.destination)) break;
      newLineMessage(m, "CHECK PRINTER. Press <Enter> ");
      waitAnyKey(m);
      newLine(m);
      // Esc gives up a printer that cannot work: the product does not start.
      if (lastKeyIsEsc(m)) leave(m, Kind::MenuReentry);
      return Outcome::Retry;
    case Step::SearchNumberTake:
      return Outcome::Continue;
    case Step::DriverFileExists:
      createDefaultFormats(m);
      locate(m, 25, 1);
      print(m, m.cfg.fileNames[kFileDrivers] + " created complete with 7 driver records . . .");
      pause(m);
      cls(m);
      return Outcome::Continue;
    default:
      break;
  }
  generalRows(m, step, code);
}

}  // namespace klg
