/*
 * Leaves the module, either for another program or for good. The letters typed at the exit prompt
 * are looked up in a table, the program's disk is asked for if need be, and the program is
 * started. Whatever falls through ends in the Modules Menu, and if that does not start either, an
 * exception carries the exit status out.
 */
#include "app/switching.h"

#include "app/config.h"
#include "app/failure.h"
#include "app/module.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "platform/errors.h"
#include "platform/files/files.h"

namespace klg {
namespace {

// `line` is an index into `m.cfg.pi`; the text found there tells diskPrompt which disk holds the
// program.
struct ModuleCode {
  const char* code;
  int line;
  const char* program;
};

const ModuleCode kModuleCodes[] = {
    {"DE", 41, "KLGDATAE"}, {"TE", 42, "KLGTEXTE"}, {"SF", 44, "KLGSPCFT"},
    {"PP", 45, "KLGPEDPR"}, {"GP", 46, "KLGGRPPR"}, {"AP", 47, "KLGADRPR"},
    {"TP", 48, "KLGTXTPR"}, {"DP", 49, "KLGDESPR"}, {"SS", 50, "KLGSETUP"},
    {"DS", 51, "KLGDATAS"}, {"CD", 52, "KLGDATAC"}, {"CF", 53, "KLGDATEF"},
};

std::string diskPromptText(int disk) {
  return "    Insert Disk #" + std::to_string(disk) +
         ", Press <Enter>                          ";
}

// Only a marker file that is found ends the loop; when reportFailure returns, the prompt comes
// again.
void askForDisk(Module& m, int disk, const std::string& marker) {
  for (;;) {
    locate(m, 25, 1);
    lineInputWait(m, diskPromptText(disk));
    cls(m);
    if (fileExists(m.settings(), marker)) return;
    reportFailure(m, Step::DiskMarkerExists, kErrFileNotFound);
  }
}

}  // namespace

// A text such as " 3 " reads as 3 and asks for that disk. A blank one reads as 0 and takes the
// default way, with `pi[6]` as the prefix.
std::string diskPrompt(Module& m, int line) {
  const std::string* pi = m.cfg.pi.data();
  switch (readInteger(pi[line])) {
    case 1: return "";
    case 3: askForDisk(m, 3, "DISK3.KLG"); return "";
    case 4: askForDisk(m, 4, "DISK4.KLG"); return "";
    default:
      if (pi[55] == "Y") askForDisk(m, 2, pi[6] + "DISK2.KLG");
      return pi[6];
  }
}

void switchModule(Module& m, const std::string& text) {
  for (const ModuleCode& mc : kModuleCodes) {
    if (text != mc.code) continue;
    std::string prefix = diskPrompt(m, mc.line);
    int code = m.pf.starter->start(m.settings(), m.console(), prefix, mc.program);
    // A return from start counts as a failure, whatever the code.
    reportFailure(m, Step::StartModuleByCode, code);
    return;
  }
}

void endModuleScreen(Module& m) {
  // The last bytes of an open output reach their file before the module ends.
  channelClose(m.out.channel);
  screenColor(m.screen(), 7, 0);
  m.screen().border = 0;
  cls(m);
}

void leaveToModulesMenu(Module& m) {
  endModuleScreen(m);
  int code = m.pf.starter->start(m.settings(), m.console(), "", "KLGMMENU");
  // Without the Modules Menu there is nowhere to go: say so once, with the
  // beep of every reported failure, and end.
  beep(m);
  newLine(m);
  // numberField brings its own blanks, so code 7 gives "Error 7 has occurred".
  print(m, "Error" + numberField(code) + "has occurred in line" +
               numberField(static_cast<int>(Step::StartModulesMenu)) + ", Press <Enter> ");
  keyEntry(m, 1);
  throw ModuleEnded{1};
}

void exitPrompt(Module& m) {
  locate(m, 25, 5);
  print(m, "Press <Enter> to Exit or <Esc> to Return to SF Module ");
  // Enter alone leaves the text empty, which matches no code and so leads to the Modules Menu.
  keyEntry(m, 2);
  if (lastKeyIsEsc(m)) {
    newLine(m);
    throw Unwind{Unwind::Kind::MenuReentry};
  }
  writeBackProgramInfo(m);
  cls(m);
  switchModule(m, m.key.entryText);
  leaveToModulesMenu(m);
}

}  // namespace klg
