// The field-driver menu (main-menu item 7), the full-screen format editor
// and the printout of all formats.

#include "app/failure.h"
#include "app/module.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "drivers/formats.h"
#include "output/output.h"
#include "platform/files/files.h"

namespace klg {
namespace {

// Formats 1-6 are bound by number to particular listings and stay as shipped.
constexpr int kFirstFree = 7;
constexpr int kTitleRow = 5, kTitleCol = 11;
constexpr int kMessageRow = 22;

void at(Module& m, int row, int col, const std::string& text) {
  locate(m, row, col);
  print(m, text);
}

// The fixed width keeps the text printed after the title in its column.
std::string paddedTitle(const std::string& title) {
  std::string t = title.substr(0, 10);
  t.resize(10, ' ');
  return t;
}

// Positions 1-45 on the upper block of rows, 46-90 on the lower one.
int codeRow(int k) { return k <= 45 ? 10 : 15; }
// Both blocks span columns 11 to 55: position 45 is at row 10, column 55, and position 46 at row
// 15, column 11.
int codeCol(int k) { return k <= 45 ? k + 10 : k - 35; }

// An empty code, which FormatTable allows, shows as a blank. Index 0 of codes is not used.
uint8_t codeChar(const Module& m, int k) {
  const std::string& code = m.fmt.codes[static_cast<size_t>(k)];
  return code.empty() ? ' ' : static_cast<uint8_t>(code[0]);
}

void showCode(Module& m, int k) { screenSetCell(m.screen(), codeRow(k), codeCol(k), codeChar(m, k)); }

void showTitle(Module& m, const std::string& title) {
  // The ten blanks wipe what is left of a longer title shown before.
  at(m, kTitleRow, kTitleCol, title + std::string(10, ' '));
}

bool isProtected(const Module& m) { return m.fmt.current < kFirstFree; }

void drawEditor(Module& m) {
  cls(m);
  at(m, kTitleRow, 4, "Title: ");
  at(m, kTitleRow, kTitleCol,
     paddedTitle(m.fmt.title) + "                               Record Number:" +
         numberField(m.fmt.current));
  for (int k = 1; k <= 90; ++k) {
    int row = codeRow(k), col = codeCol(k);
    showCode(m, k);
    // The position number stands upright under its code, tens above units: 37 gives 3 over 7,
    // while 7 gives 7 over a blank.
    uint8_t upper = static_cast<uint8_t>('0' + (k < 10 ? k : k / 10));
    uint8_t lower = static_cast<uint8_t>(k < 10 ? ' ' : '0' + k % 10);
    screenSetCell(m.screen(), row + 1, col, upper);
    screenSetCell(m.screen(), row + 2, col, lower);
  }
  if (isProtected(m)) {
    beep(m);
    reverseColors(m);
    at(m, kMessageRow, 11, "(This record cannot be changed. Press <Any Key> to Exit)");
    normalColors(m);
  } else {
    at(m, kMessageRow, 11, "(Press <F10> to Save or <Esc> to Exit)");
  }
}

// "saved" only once the file holds the format; a save given up while
// another run held the file leaves the editor where it was.
bool saveFormat(Module& m) {
  if (!storeCurrentFormat(m)) return false;
  at(m, 25, 1, "Record" + numberField(m.fmt.current) + "saved...");
  pause(m);
  return true;
}

// Navigation keys reach the module only while the editor runs.
struct NavigationKeysOn {
  // The destructor clears the flag on every way out of the editor, exceptions included. It sets
  // false rather than the earlier value, so these objects must not be nested; copying is barred
  // because the end of a copy would switch the keys off early.
  explicit NavigationKeysOn(Module& mod) : m(mod) { m.key.navigationKeys = true; }
  ~NavigationKeysOn() { m.key.navigationKeys = false; }
  NavigationKeysOn(const NavigationKeysOn&) = delete;
  NavigationKeysOn& operator=(const NavigationKeysOn&) = delete;
  Module& m;
};

// What editCurrentFormat runs next: each entry routine returns one of these instead of calling the
// other.
enum class Next { Title, Codes, Leave };

// The title entry; Codes starts the code rows at position 1.
Next editTitle(Module& m) {
  for (;;) {
    locate(m, kTitleRow, kTitleCol);
    keyEntry(m, 10);
    const std::string typed = m.key.entryText;
    int nav = navigationFlag(m);
    if (lastKeyIsEsc(m)) return Next::Leave;
    if (nav == kNavF10) {
      if (saveFormat(m)) return Next::Leave;
      showTitle(m, m.fmt.title);
      continue;
    }
    if (nav == kNavDown) {
      showTitle(m, m.fmt.title);
      return Next::Codes;
    }
    if (nav != 0) {
      beep(m);
      // The typed text is kept as typed; storing pads it to ten characters.
      if (!typed.empty()) m.fmt.title = typed;
      showTitle(m, m.fmt.title);
      continue;
    }
    if (lastKeyIsEnter(m) && typed.empty()) return Next::Codes;
    showTitle(m, typed);
    m.fmt.title = typed;
    return Next::Codes;
  }
}

// Typing wraps from position 90 to 1, whereas the Right key stops at 90 with a beep.
int following(int k) { return k >= 90 ? 1 : k + 1; }

// The code rows from position k; Title goes back to the title entry.
Next editCodes(Module& m, int k) {
  for (;;) {
    locate(m, codeRow(k), codeCol(k));
    keyEntry(m, 1);
    const bool upper = k <= 45;
    if (lastKeyIsEsc(m)) return Next::Leave;
    if (lastKeyIsEnter(m)) {
      k = 1;
      continue;
    }
    switch (navigationFlag(m)) {
      case kNavF10:
        if (saveFormat(m)) return Next::Leave;
        continue;
      case kNavUp:
        if (upper) return Next::Title;
        k -= 45;
        continue;
      case kNavDown:
        if (upper) k += 45;
        else beep(m);
        continue;
      case kNavLeft:
        if (k == 1) beep(m);
        else --k;
        continue;
      case kNavRight:
        if (k == 90) beep(m);
        else ++k;
        continue;
      case kNavHome: k = upper ? 1 : 46; continue;
      case kNavEnd: k = upper ? 45 : 90; continue;
      case kNavCtrlHome: k = 1; continue;
      case kNavCtrlEnd: k = 90; continue;
      default: break;
    }
    char c = m.key.entryText.empty() ? '\0' : m.key.entryText[0];
    if (c == ' ' || (c >= 'A' && c <= 'Z')) {
      m.fmt.codes[static_cast<size_t>(k)] = std::string(1, c);
      k = following(k);
      continue;
    }
    // Only a blank or a capital letter is a code: the echo is taken back.
    beep(m);
    showCode(m, k);
  }
}

void editCurrentFormat(Module& m) {
  NavigationKeysOn nav(m);
  drawEditor(m);
  if (isProtected(m)) {
    // The message fills columns 11 to 66, so the cursor waits one blank after it. Any key ends the
    // display, and the format stays untouched.
    locate(m, kMessageRow, 68);
    keyEntry(m, 1);
    return;
  }
  Next next = Next::Title;
  // Control alternates between title and codes until one of them returns Leave; the codes are
  // entered at position 1 each time.
  while (next != Next::Leave) {
    next = next == Next::Title ? editTitle(m) : editCodes(m, 1);
  }
}

void changeDefaultFormat(Module& m) {
  for (;;) {
    clearRowAt5(m, 24);
    print(m, "   <--Enter New Default Record ( from 1 to" + numberField(m.fmt.count) +
                 ") or <Esc> ");
    locate(m, 24, 5);
    keyEntry(m, 2);
    if (lastKeyIsEsc(m)) return;
    double value = readNumber(m.key.entryText);
    if (value < 1 || value > m.fmt.count) {
      beep(m);
      continue;
    }
    m.cfg.defaultFormat = static_cast<int16_t>(static_cast<long>(roundHalfAway(value)));
    m.cfg.programInfoDirty = true;
    return;
  }
}

void printFormats(Module& m) {
  const auto& pi = m.cfg.pi;
  if ((pi[9] == "1" && pi[18] == "N") || (pi[9] == "2" && pi[19] == "N")) m.out.sw.mode3 = false;
  m.out.sw.compressed = true;
  m.out.sw.lines88 = false;
  m.out.sw.eject85 = false;
  outputSettingsScreen(m, OutputPurpose::Listing);
  cls(m);
  print(m, "Press <Enter> to Begin or <Esc> to Exit ");
  keyEntry(m, 1);
  emptyLine(m);
  if (lastKeyIsEsc(m)) return;
  setJobTitle(m, m.cfg.fileNames[kFileDrivers] + " printout");
  startOutput(m);
  outputLine(m, "");
  outputLine(m, "");
  outputLine(m, "Listing of Kinship Ledger " + m.cfg.fileNames[kFileDrivers] + " file, as of " +
                    m.pf.clock->date() + ", Current Field Driver Format =" +
                    numberField(m.fmt.current));
  outputLine(m, "");
  // The heading lines come from the field catalogue, so loadFieldCatalog must have run before a
  // printout.
  for (int e = 91; e <= 98; ++e) outputLine(m, m.cat.entry[static_cast<size_t>(e)]);
  for (int e : {93, 92, 91}) outputLine(m, m.cat.entry[static_cast<size_t>(e)]);
  outputLine(m, "");
  openDriverFile(m);
  for (int n = 1; n <= kMaxFormats; ++n) {
    std::string rec = readDriverRecord(m, n);
    // A leading NUL means the end of the formats. An erased format starts with UNASSIGNED and is
    // therefore still listed.
    if (rec[0] == '\0') break;
    // The stored record is cut into title (10) and codes (90); its closing line end is left out
    // because outputLine gets the text alone.
    outputLine(m, rightAligned(n, 2) + " " + rec.substr(0, 10) + " " + rec.substr(10, 90));
  }
  if (m.out.sw.toScreen) {
    // On the screen the listing waits for the user before the page is ended.
    emptyLine(m);
    lineInputWait(m, "Press <Enter> ");
  }
  pageEject(m);
}

void drawMenu(Module& m) {
  cls(m);
  drawMenuFrame(m);
  at(m, 9, 5, "Field Drivers File Menu");
  at(m, 11, 5,
     "Record Count =" + numberField(m.fmt.count) + ", Current Record =" +
         numberField(m.fmt.current) + ", Title: " + m.fmt.title);
  at(m, 13, 5, "U.......Update Current Record");
  at(m, 14, 5, "S.......Select Another Record");
  at(m, 15, 5, "A.......Add a New Record");
  at(m, 16, 5, "E.......Erase Current Record");
  at(m, 17, 5, "C.......Change Default Record ( Currently =" + numberField(m.cfg.defaultFormat) + ")");
  at(m, 18, 5, "P.......Print " + m.cfg.fileNames[kFileDrivers]);
  at(m, 19, 5, "Esc.....Return to SF Main Menu");
  emptyLine(m);
}

// The key of a menu choice, or 0 for Esc.
char readChoice(Module& m) {
  // The row is noted once, so that after a wrong key the prompt is drawn over the old one.
  int row = cursorRow(m);
  for (;;) {
    at(m, row, 5, " <------Enter Your Selection ");
    locate(m, row, 5);
    keyEntry(m, 1);
    if (lastKeyIsEsc(m)) return 0;
    const std::string& t = m.key.entryText;
    // The length test comes first because t[0] is no key when the entry is empty. V is accepted
    // although drawMenu does not list it.
    if (t.size() == 1 && std::string("USAECPV").find(t[0]) != std::string::npos) return t[0];
    beep(m);
  }
}

}  // namespace

// The menu is drawn anew after each action, so its count, current record, title and default show
// what the action changed. Only Esc, returned as 0, ends the loop.
void fieldDriverMenu(Module& m) {
  for (;;) {
    drawMenu(m);
    switch (readChoice(m)) {
      case 0: return;
      case 'U':
        // A format within the count is read from the file again, which discards edits that were
        // left with Esc.
        loadOrRefuseCurrentFormat(m);
        editCurrentFormat(m);
        break;
      case 'S': selectFormat(m); break;
      case 'A': addFormat(m); break;
      case 'E': eraseCurrentFormat(m); break;
      case 'C': changeDefaultFormat(m); break;
      case 'P':
        printFormats(m);
        endProduct(m);
        break;
      // Counts the records in the driver file again, which brings m.fmt.count up to date with
      // formats added elsewhere.
      case 'V': countFormats(m); break;
      default: break;
    }
  }
}

}  // namespace klg
