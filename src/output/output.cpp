// The output settings screen, the opening of the destination and the
// codes every product sends through the one output channel.
#include "output/output.h"

#include <filesystem>

#include "app/config.h"
#include "app/failure.h"
#include "app/module.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "platform/errors.h"
#include "platform/files/files.h"

namespace klg {
namespace {

constexpr int kValueColumn = 30;

const char* onOff(bool on) { return on ? "ON" : "OFF"; }

// A label with its value at column 30; a label that already reaches
// column 30 puts the value on the next line.
void stateLine(Module& m, const std::string& label, const std::string& value) {
  print(m, label);
  if (cursorCol(m) > kValueColumn) newLine(m);
  locate(m, cursorRow(m), kValueColumn);
  print(m, value);
  newLine(m);
}

bool itemNineShown(const Module& m) {
  return m.out.purpose == OutputPurpose::SurnameIndex && m.out.sw.toFile && !m.out.sw.toScreen;
}

void drawTop(Module& m) {
  const OutputState& o = m.out;
  const OutputSettings& sw = o.sw;
  cls(m);
  print(m, "Select the printer codes to apply, if other than as shown below:");
  emptyLine(m);
  if (compressedModeConflict(m)) {
    beep(m);
    print(m, " * * * Compressed cannot mix with " + o.mode3Name + "  * * * ");
    newLine(m);
    emptyLine(m);
    beep(m);
  }
  if (pageLengthConflict(m)) {
    beep(m);
    print(m, " * * * 66 lines cannot mix with page-eject after 85 * * * ");
    emptyLine(m);
  }
  stateLine(m, "    Compressed Mode", onOff(sw.compressed));
  stateLine(m, "    " + o.mode2Name + " Mode", onOff(sw.mode2));
  stateLine(m, "    " + o.mode3Name + " Mode", onOff(sw.mode3));
  stateLine(m, "    Lines per page", sw.lines88 ? "88 ON" : "66 ON");
  if (sw.toFile && !sw.toScreen) stateLine(m, "    Printing to", outputFileName(m));
  if (!sw.toFile && !sw.toScreen)
    stateLine(m, "    Printing to", sw.printer2 ? "PRINTER LPT2:" : "PRINTER LPT1:");
  stateLine(m, "    Page eject after", sw.eject85 ? "85 lines" : "63 lines");
  if (sw.toScreen) stateLine(m, "    Printing to", "Display Screen (SCRN:)");
}

void drawMenu(Module& m) {
  const OutputState& o = m.out;
  emptyLine(m);
  printLine(m, "    1.......Compressed on/off switch");
  printLine(m, "    2......." + o.mode2Name + " on/off switch");
  printLine(m, "    3......." + o.mode3Name + " on/off switch");
  printLine(m, "    4.......On/off switch to change lines per page (66/88)");
  printLine(m, "    5.......On/off switch to print to " + outputFileName(m));
  printLine(m, "    6.......On/off switch to print to an alternate printer (LPT1:/LPT2:)");
  printLine(m, "    7.......On/off switch to change page eject line (63/85)");
  printLine(m, "    8.......On/off switch to print to the display screen (SCRN:)");
  if (itemNineShown(m)) printLine(m, "    9.......On/off switch to redirect output file to another drive");
  print(m, "    Enter...Return");
  emptyLine(m);
}

enum class Choice { Enter, Redraw };

// Reads the selection on the current line until it is Enter or a switch.
Choice readSelection(Module& m) {
  int row = cursorRow(m);
  for (;;) {
    readSelection(m, row);
    const std::string& typed = m.key.entryText;
    if (lastKeyIsEnter(m) && typed.empty()) return Choice::Enter;
    if (typed == "9" && itemNineShown(m)) {
      driveRedirection(m);
      return Choice::Redraw;
    }
    long item = typed.empty() ? 0 : readInteger(typed);
    OutputSettings& sw = m.out.sw;
    switch (item) {
      case 1: sw.compressed = !sw.compressed; return Choice::Redraw;
      case 2: sw.mode2 = !sw.mode2; return Choice::Redraw;
      case 3: sw.mode3 = !sw.mode3; return Choice::Redraw;
      case 4: sw.lines88 = !sw.lines88; return Choice::Redraw;
      case 5: sw.toFile = !sw.toFile; return Choice::Redraw;
      case 6:
        sw.printer2 = !sw.printer2;
        m.out.codeFileIndex = sw.printer2 ? kFilePtrCode2 : kFilePtrCode1;
        loadPrinterCodes(m);
        return Choice::Redraw;
      case 7: sw.eject85 = !sw.eject85; return Choice::Redraw;
      case 8: sw.toScreen = !sw.toScreen; return Choice::Redraw;
      default: beep(m); break;
    }
  }
}

// A refusal under the screen text; the menu follows below it.
void refuse(Module& m, const std::string& prompt) {
  beep(m);
  emptyLine(m);
  lineInputWait(m, prompt);
}

void askAppend(Module& m) {
  for (;;) {
    emptyLine(m);
    emptyLine(m);
    print(m, "    Press A to append to end of existing SUR file, <Enter> to write new one ");
    keyEntry(m, 1);
    if (m.key.entryText == "A") {
      m.out.appendRequest = true;
      break;
    }
    if (lastKeyIsEnter(m)) {
      m.out.appendRequest = false;
      break;
    }
    beep(m);
  }
  emptyLine(m);
}

void openChannel(Module& m) {
  closeOutput(m);
  // A numbered file is new; the .SUR file replaces the old one only when
  // its run has written everything.
  FileWrite how = FileWrite::Create;
  if (m.out.purpose == OutputPurpose::SurnameIndex)
    how = m.out.appendRequest ? FileWrite::Append : FileWrite::Replace;
  m.out.appendRequest = false;
  // A job that a print command cannot take is kept where the numbered
  // output files go.
  std::string numbered = hostPath(m.settings(), m.cfg.outputPrefix + "PRINTSPC.1");
  m.out.channel.keepFolder = std::filesystem::path(numbered).parent_path().string();
  for (;;) {
    int code = channelOpen(m.out.channel, m.settings(), m.console(), m.out.destination, how);
    if (code == 0) return;
    // Another instance, or a link planted there, took the numbered name
    // since it was found free: the next free one is used.
    if (code == kErrFileExists && how == FileWrite::Create) {
      std::string next = freeNumberedFile(m);
      if (!next.empty()) {
        m.out.destination = next;
        continue;
      }
    }
    reportFailure(m, Step::OutputOpen, code);
  }
}

// Chooses the destination by the switches; false when no numbered output
// file is left, after the refusal has been shown.
bool chooseDestination(Module& m) {
  OutputState& o = m.out;
  if (o.sw.toScreen) {
    o.destination = m.cfg.fileNames[kFileScreen];
  } else if (o.sw.toFile && o.purpose == OutputPurpose::Listing) {
    std::string name = freeNumberedFile(m);
    if (name.empty()) {
      refuse(m, "PRINTSPC.1 to PRINTSPC.999 all exist, none is overwritten. Press <Enter>");
      return false;
    }
    o.destination = name;
  } else if (o.sw.toFile) {
    o.destination = m.cfg.fileNames[kFileSur];
    askAppend(m);
  } else {
    o.destination = o.sw.printer2 ? "LPT2:" : "LPT1:";
  }
  return true;
}

// A channel that failed is given up before the report, so that its unsent
// bytes go nowhere and nothing about it is reported again.
void channelFailed(Module& m, Step step, int code) {
  channelDrop(m.out.channel);
  // A printer given up gets no reset codes on the way out either; the
  // recovery of the first start code still tells by the flag.
  if (step != Step::StartOutputCompressedCode) m.out.printerCodesSent = "0";
  reportFailure(m, step, code);
  m.out.printerCodesSent = "0";
}

void write(Module& m, std::string_view bytes, Step step) {
  if (bytes.empty()) return;
  int code = channelWrite(m.out.channel, bytes);
  if (code != 0) channelFailed(m, step, code);
}

std::string normalSurName(const Module& m) {
  return m.cfg.outputPrefix + databaseName(m) + ".SUR";
}

// By device and inode: a drive mapped to the database's folder by another
// path, or through a link, still names the same file.
bool sameFile(const Module& m, const std::string& a, const std::string& b) {
  return sameHostFile(hostPath(m.settings(), a), hostPath(m.settings(), b));
}

void drawDriveChoice(Module& m, int top, const std::string& shown) {
  locate(m, top, 1);
  emptyLine(m);
  emptyLine(m);
  print(m, "Output file drive ID is ");
  int row = cursorRow(m), col = cursorCol(m);
  print(m, std::string(25, ' '));
  locate(m, row, col);
  setColors(m, m.cfg.background + 16, m.cfg.foreground);
  print(m, shown);
  normalColors(m);
  newLine(m);
  emptyLine(m);
  printLine(m, "X.......Default Drive");
  for (char d = 'A'; d <= 'F'; ++d) printLine(m, std::string(1, d) + ".......Drive " + d + ":");
  print(m, "Enter...to Return");
  emptyLine(m);
}

void redirectTo(Module& m, const std::string& prefix) {
  Config& c = m.cfg;
  c.fileNames[kFileSur] = prefix + databaseName(m) + ".SUR";
  if (!c.dbiCopyPending) c.normalDbiName = c.fileNames[kFileDbi];
  std::string dbi = prefix + databaseName(m) + ".DBI";
  // A copy onto the database's own .DBI file would only rewrite it (and cut
  // it to the 60 lines the module holds): the index already lies beside it.
  if (sameFile(m, dbi, c.normalDbiName)) {
    c.fileNames[kFileDbi] = c.normalDbiName;
    c.dbiCopyPending = false;
    return;
  }
  c.fileNames[kFileDbi] = dbi;
  c.dbiCopyPending = true;
}

}  // namespace

bool compressedModeConflict(const Module& m) {
  const OutputSettings& sw = m.out.sw;
  return sw.compressed && sw.mode3 && m.cfg.pi[sw.printer2 ? 19 : 18] == "N";
}

bool pageLengthConflict(const Module& m) { return !m.out.sw.lines88 && m.out.sw.eject85; }

std::string outputFileName(const Module& m) {
  return m.out.purpose == OutputPurpose::SurnameIndex ? m.cfg.fileNames[kFileSur]
                                                      : m.cfg.fileNames[kFileNumbered];
}

// Every listing to a file gets a new file: the first number whose name is
// free. When all 999 names are taken nothing is opened and the caller
// refuses, so that no earlier listing is ever overwritten.
std::string freeNumberedFile(Module& m) {
  for (int n = 1; n <= kMaxOutputFiles; ++n) {
    std::string name = m.cfg.outputPrefix + "PRINTSPC." + std::to_string(n);
    std::error_code ec;
    // A folder of that name counts as taken: it cannot be written either;
    // so does a link, wherever it points.
    if (std::filesystem::exists(std::filesystem::symlink_status(hostPath(m.settings(), name), ec)))
      continue;
    m.out.fileNumber = n;
    reportFailure(m, Step::NumberedFileExists, kErrFileNotFound);
    return name;
  }
  return "";
}

void outputSettingsScreen(Module& m, OutputPurpose purpose) {
  m.out.purpose = purpose;
  m.out.outputFileKind = purpose == OutputPurpose::SurnameIndex ? 6 : 5;
  bool top = true;
  for (;;) {
    if (top) drawTop(m);
    drawMenu(m);
    top = true;
    if (readSelection(m) == Choice::Redraw) continue;
    top = false;
    if (compressedModeConflict(m)) {
      refuse(m, "1 and 3 cannot both be selected. Press <Enter>");
      continue;
    }
    if (pageLengthConflict(m)) {
      refuse(m, "66 lines cannot mix with page-eject after 85. Press <Enter>");
      continue;
    }
    if (!chooseDestination(m)) continue;
    openChannel(m);
    return;
  }
}

void driveRedirection(Module& m) {
  Config& c = m.cfg;
  if (c.fileNames[kFileSur] != normalSurName(m)) {
    c.fileNames[kFileSur] = normalSurName(m);
    // No index goes to the other drive now, so no .DBI copy either.
    if (c.dbiCopyPending) {
      c.fileNames[kFileDbi] = c.normalDbiName;
      c.dbiCopyPending = false;
    }
    return;
  }
  std::string shown = "?:", prefix = "?:";
  cls(m);
  int top = cursorRow(m);
  for (;;) {
    drawDriveChoice(m, top, prefix.empty() ? "The Default Drive (Blank)" : shown);
    int row = cursorRow(m);
    bool redraw = false;
    while (!redraw) {
      locate(m, row, 1);
      print(m, "  <---Enter Your Selection ");
      locate(m, row, 1);
      keyEntry(m, 1);
      const std::string& typed = m.key.entryText;
      if (lastKeyIsEnter(m) && typed.empty() && shown != "?:") {
        redirectTo(m, prefix);
        return;
      }
      if (typed == "X") {
        prefix.clear();
        shown = "The Default Drive (Blank)";
        redraw = true;
      } else if (typed.size() == 1 && typed[0] >= 'A' && typed[0] <= 'F') {
        prefix = typed + ":";
        shown = prefix;
        redraw = true;
      } else {
        beep(m);
      }
    }
  }
}

void startOutput(Module& m) {
  OutputState& o = m.out;
  const OutputSettings& sw = o.sw;
  // A printer whose job cannot begin is a printer fault, not a failed code.
  int code = channelBeginJob(o.channel);
  if (code != 0) {
    channelFailed(m, Step::OutputStartCodes, code);
    return;
  }
  code = channelWrite(o.channel, sw.compressed ? o.codes[2] : o.codes[3]);
  if (code != 0) {
    // With codes already sent the rest of the set-up is skipped quietly.
    channelFailed(m, Step::StartOutputCompressedCode, code);
    return;
  }
  o.lineWidth = sw.compressed ? 128 : 78;
  // What Reset printer would send: each job of a print command ends with
  // it, since a shared printer has no end of the run to wait for.
  o.channel.jobEndCodes = o.codes[3] + o.codes[9] + o.codes[7] + o.codes[5];
  write(m, sw.mode2 ? o.codes[8] : o.codes[9], Step::OutputStartCodes);
  write(m, sw.mode3 ? o.codes[6] : o.codes[7], Step::OutputStartCodes);
  write(m, sw.lines88 ? o.codes[4] : o.codes[5], Step::OutputStartCodes);
  bool listing = !o.listingStartFlag.empty();
  if (sw.eject85) o.pageEjectLine = listing ? 75 : 85;
  else o.pageEjectLine = listing ? 53 : 63;
  o.listingStartFlag.clear();
}

// Every page eject also hands the page to the file or printer, so that a
// finished product is complete on disk while the channel stays open.
void pageEject(Module& m) {
  write(m, m.out.codes[1], Step::OutputPageEject);
  int code = channelFlush(m.out.channel);
  if (code != 0) channelFailed(m, Step::OutputPageEject, code);
}

// A file needs its pages only when the run is done: they go to it with the
// channel's 64 KiB, written a few at a time rather than one each.
void pageBreak(Module& m) {
  if (m.out.channel.kind != OutputChannel::Kind::File) {
    pageEject(m);
    return;
  }
  write(m, m.out.codes[1], Step::OutputPageEject);
}

void resetPrinter(Module& m) {
  if (m.out.printerCodesSent != "1") return;
  OutputSettings& sw = m.out.sw;
  sw.compressed = false;
  sw.mode2 = false;
  sw.mode3 = false;
  sw.lines88 = false;
  // Each job of a print command or PDF printer began with its own codes;
  // with none open the reset would only be a job of its own.
  const OutputChannel& ch = m.out.channel;
  if (!channelJobsOnDemand(ch) || ch.jobOpen) startOutput(m);
  m.out.printerCodesSent = "0";
}

void outputWrite(Module& m, std::string_view bytes) { write(m, bytes, Step::OutputWrite); }

void outputLine(Module& m, const std::string& text) { write(m, text + "\r\n", Step::OutputWrite); }

char* outputRoom(Module& m, std::string_view bytes) { return channelRoom(m.out.channel, bytes); }

void outputTake(Module& m, size_t used) {
  int code = channelTake(m.out.channel, used);
  if (code != 0) channelFailed(m, Step::OutputWrite, code);
}

void closeOutput(Module& m) {
  int code = channelClose(m.out.channel);
  if (code != 0) channelFailed(m, Step::OutputClose, code);
}

void endProduct(Module& m) {
  int code = channelEndJob(m.out.channel);
  if (code != 0) channelFailed(m, Step::OutputJobEnd, code);
}

void endPrinterJob(Module& m) {
  if (m.out.channel.kind == OutputChannel::Kind::Printer) endProduct(m);
}

void setJobTitle(Module& m, const std::string& product) {
  m.out.channel.jobTitle = databaseName(m) + " " + product + " " + m.pf.clock->date();
}

}  // namespace klg
