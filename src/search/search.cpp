#include "search/search.h"

#include "app/module.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "selection/search_array.h"

namespace klg {
namespace {

// Positions count from 1, and each field starts where the one before it ends: EDIT FLAGS at 2 with
// length 4 is followed by RECORD NUMBER at 6.
struct LayoutField {
  const char* name;  // nullptr: no field on this side
  int pos, len;
};

struct LayoutRow {
  LayoutField left, right;
};

constexpr LayoutField kNone{nullptr, 0, 0};

// Columns 1-20 name, 21-23 position, 26-27 length; the right field the same
// from column 30. A side without a field is blank.
// Each side is put on the end of the line, which is made in one string.
void appendFieldColumns(std::string& s, const LayoutField& f, int nameWidth) {
  if (!f.name) {
    s.append(static_cast<size_t>(nameWidth) + 7, ' ');
    return;
  }
  size_t at = s.size();
  s += f.name;
  s.resize(at + static_cast<size_t>(nameWidth), ' ');
  appendRightAligned(s, f.pos, 3);
  s += "  ";
  appendRightAligned(s, f.len, 2);
}

std::string layoutRow(const LayoutRow& r) {
  std::string s;
  s.reserve(80);
  appendFieldColumns(s, r.left, 20);
  s += "  ";
  appendFieldColumns(s, r.right, 22);
  return s;
}

std::string withRightOnly(const std::string& left29, const LayoutField& right) {
  std::string s = left29;
  s.resize(29, ' ');
  appendFieldColumns(s, right, 22);
  return s;
}

// Read down the left side, then down the right: BIRTH PL-ST/COUNTRY ends at 116 and DEATH PL-TOWN
// starts at 117. These rows are for display only. Which positions hold numbers is coded separately
// in numericPosition, so a moved field needs a change in both places.
const LayoutRow kPedRows[] = {
    {{"RECORD TYPE", 1, 1}, {"DEATH PL-TOWN", 117, 18}},
    {{"EDIT FLAGS", 2, 4}, {"DEATH PL-COUNTY", 135, 10}},
    {{"RECORD NUMBER", 6, 2}, {"DEATH PL-ST/COUNTRY", 145, 14}},
    {{"SEX", 8, 1}, {"PED USER FIELD", 159, 14}},
    {{"FIRST NAME", 9, 12}, {"FATHER`s NUMBER", 173, 2}},
    {{"MIDDLE NAME", 21, 10}, {"MOTHER`s NUMBER", 175, 2}},
    {{"LAST NAME", 31, 14}, {"GRP RECORD NUMBER", 177, 2}},
    {{"BIRTH DATE", 45, 10}, {"ADR RECORD NUMBER", 179, 2}},
    {{"MARRIAGE DATE SP#1", 55, 10}, {"MARRIAGE DATE SP#2", 181, 10}},
    {{"DEATH DATE", 65, 10}, {"MARRIAGE DATE SP#3", 191, 10}},
    {{"BIRTH PL-TOWN", 75, 18}, {"SPOUSE #1's PED REC", 201, 2}},
    {{"BIRTH PL-COUNTY", 93, 10}, {"SPOUSE #2's PED REC", 203, 2}},
    {{"BIRTH PL-ST/COUNTRY", 103, 14}, {"SPOUSE #3's PED REC", 205, 2}},
    {kNone, {"CHART NUMBER'S", 207, 6}},
};

// Lines 2-9 of the GRP screen for the three label styles.
const LayoutRow kGrpLdsRows[] = {
    {{"RECORD TYPE", 1, 1}, {"SEALED TO PAR DATE", 164, 10}},
    {{"EDIT FLAGS", 2, 4}, {"SEALED TO PAR TEMPLE", 174, 10}},
    {{"RECORD NUMBER", 6, 2}, {"ENDOWMENT DATE", 184, 10}},
    {{"BAPTISMAL DATE", 8, 10}, {"ENDOWMENT TEMPLE", 194, 10}},
    {{"CHRISTENED DATE", 18, 10}, {"SEALED TO SPOUSE DATE", 204, 10}},
    {{"CHRISTENED-TOWN", 28, 18}, {"SEALED TO SPO. TEMPLE", 214, 10}},
    {{"CHRISTENED-COUNTY", 46, 10}, {"SPOUSE #1's GRP REF.", 224, 2}},
    {{"CHRISTENED-ST/CNTRY", 56, 14}, {"SPOUSE #2's GRP REF.", 226, 2}},
};
// Positions and lengths must stay equal in the three style tables; only the labels differ, since
// the style changes the names on the screen and not the record.
const LayoutRow kGrpChrRows[] = {
    {{"RECORD TYPE", 1, 1}, {"GRP USER DATE 1", 164, 10}},
    {{"EDIT FLAGS", 2, 4}, {"GRP USER FIELD 1", 174, 10}},
    {{"RECORD NUMBER", 6, 2}, {"GRP USER DATE 2", 184, 10}},
    {{"RELIGIOUS DATE #1", 8, 10}, {"GRP USER FIELD 2", 194, 10}},
    {{"CHRISTENED DATE", 18, 10}, {"GRP USER DATE 3", 204, 10}},
    {{"CHRISTENED-TOWN", 28, 18}, {"GRP USER FIELD 3", 214, 10}},
    {{"CHRISTENED-COUNTY", 46, 10}, {"SPOUSE #1's GRP REF.", 224, 2}},
    {{"CHRISTENED-ST/CNTRY", 56, 14}, {"SPOUSE #2's GRP REF.", 226, 2}},
};
const LayoutRow kGrpOtherRows[] = {
    {{"RECORD TYPE", 1, 1}, {"GRP USER DATE 1", 164, 10}},
    {{"EDIT FLAGS", 2, 4}, {"GRP USER FIELD 1", 174, 10}},
    {{"RECORD NUMBER", 6, 2}, {"GRP USER DATE 2", 184, 10}},
    {{"RELIGIOUS DATE #1", 8, 10}, {"GRP USER FIELD 2", 194, 10}},
    {{"RELIGIOUS DATE #2", 18, 10}, {"GRP USER DATE 3", 204, 10}},
    {{"REL. PLACE-TOWN", 28, 18}, {"GRP USER FIELD 3", 214, 10}},
    {{"REL. PLACE-COUNTY", 46, 10}, {"SPOUSE #1's GRP REF.", 224, 2}},
    {{"REL. PLACE-ST/CNTRY", 56, 14}, {"SPOUSE #2's GRP REF.", 226, 2}},
};
// Continues both sides of whichever style table was printed before it: 56 + 14 = 70 on the left
// and 226 + 2 = 228 on the right.
const LayoutRow kGrpCommonRows[] = {
    {{"MARRIAGE-TOWN", 70, 18}, {"SPOUSE #3's GRP REF.", 228, 2}},
    {{"MARRIAGE-COUNTY", 88, 10}, {"PEDIGREE RECORD NO.", 230, 2}},
    {{"MARRIAGE-ST/COUNTRY", 98, 14}, {"ADDRESS RECORD NO.", 232, 2}},
    {{"BURIED DATE", 112, 10}, {"CHILDREN PED RECORDS", 234, 40}},
    {{"BURIED-TOWN", 122, 18}, {"PREPARED-BY GRP REC", 274, 2}},
    {{"BURIED-COUNTY", 140, 10}, {"COMMENT GRP RECORD #1", 276, 2}},
    {{"BURIED-ST/COUNTRY", 150, 14}, {"COMMENT GRP RECORD #2", 278, 2}},
};

const LayoutRow kAdrRows[] = {
    {{"RECORD TYPE", 1, 1}, {"ADR USER FIELD 1", 142, 14}},
    {{"EDIT FLAGS", 2, 4}, {"ADR USER FIELD 2", 156, 14}},
    {{"RECORD NUMBER", 6, 2}, {"ADR USER FIELD 3", 170, 14}},
    {{"MAILING LABEL LN 1", 8, 30}, {"ADR USER FIELD 4", 184, 14}},
    {{"MAILING LABEL LN 2", 38, 30}, {"ADR USER FIELD 5", 198, 14}},
    {{"MAILING LABEL LN 3", 68, 30}, {"ADR USER FIELD 6", 212, 14}},
    {{"MAILING LABEL LN 4", 98, 30}, {"PED RECORD NUMBER", 226, 2}},
    {{"PHONE NUMBER", 128, 14}, {"ADR RECORD NUMBER", 228, 2}},
    {kNone, {"PRINT LABEL? (Y/N)", 230, 1}},
};

// N is deduced from the table, so a row can be added without keeping a count anywhere.
template <size_t N>
void addRows(std::vector<std::string>& lines, const LayoutRow (&rows)[N]) {
  for (const LayoutRow& r : rows) lines.push_back(layoutRow(r));
}

// The prompt text repeats the default and the highest position as plain words, so all three must
// be changed together.
struct FileRules {
  const char* prompt;
  int16_t defaultStart;
  int16_t highest;
  bool beepWhenTooHigh;
};

// A file number other than GRP or ADR gets the PED rules. The static objects keep the returned
// reference valid.
const FileRules& rulesOf(int file) {
  static const FileRules ped{"Enter starting position (1-218)       (<Enter>=31) ", 31, 218, false};
  static const FileRules grp{"Enter starting position (1-280)      (<Enter>=234) ", 234, 280, true};
  static const FileRules adr{"Enter starting position (1-235)      (<Enter>=142) ", 142, 235, false};
  return file == kSearchGrp ? grp : file == kSearchAdr ? adr : ped;
}

void at5(Module& m, int row, const std::string& text) {
  locate(m, row, 5);
  print(m, text);
}

// Cancelled means Esc, Refused means N at the final question. layoutScreen treats both alike and
// scans only on Confirmed.
enum class Dialog { Cancelled, Refused, Confirmed };

// An array loaded from disk has only its PED column filled (pedOnly), so it can serve a PED search
// but not one of GRP or ADR.
bool arrayOffered(const Module& m) {
  const SearchArray& a = m.arr;
  if (a.kind == ArrayKind::None || a.count <= 0 || a.pedCount < 1) return false;
  return !(a.pedOnly && m.search.file != kSearchPed);
}

// Reads the search argument; false on Esc.
bool readArgument(Module& m) {
  SearchRequest& r = m.search;
  for (;;) {
    // A case-sensitive search needs the argument as typed, so capitals are not forced for it. A
    // numeric search is never exact, whatever the case answer was.
    bool exact = !r.numeric && r.caseBlind == "N";
    if (r.numeric) print(m, "Enter the record number search argument            ");
    else if (exact) print(m, "Enter the EXACT alphabetic string search argument  ");
    else print(m, "Enter the alphabetic string search argument        ");
    bool upper = m.key.upperCasing;
    if (exact) m.key.upperCasing = false;
    // Six characters are enough for the longest 16-bit number, -32768.
    keyEntry(m, r.numeric ? 6 : 18);
    // Restored before the Esc test, so no way out of this function leaves the setting changed for
    // later prompts.
    m.key.upperCasing = upper;
    newLine(m);
    if (lastKeyIsEsc(m)) return false;
    r.argument = m.key.entryText;
    r.argLength = static_cast<int16_t>(r.argument.size());
    if (r.argLength == 0) {
      beep(m);
      printLine(m, "Less than 1 character entered, Re-try");
      continue;
    }
    // A record number that no 16-bit field can hold is asked for again
    // here, before anything of the running session is put at risk.
    if (r.numeric && !fitsInt16(readInteger(r.argument))) {
      beep(m);
      printLine(m, "Record number outside -32768 to 32767, Re-try");
      continue;
    }
    return true;
  }
}

// Reads the test; false on Esc.
bool readTest(Module& m) {
  SearchRequest& r = m.search;
  for (;;) {
    print(m, "Enter GT, LT, NE, or press <Enter> for EQ test     ");
    // The place of the answer is kept so that a bare Enter can show the EQ it stands for.
    int row = cursorRow(m), col = cursorCol(m);
    keyEntry(m, 2);
    if (lastKeyIsEsc(m)) {
      newLine(m);
      return false;
    }
    r.test = m.key.entryText;
    // Only Enter turns an empty answer into EQ; an empty entry ended by another key matches none
    // of the four tests and is asked again.
    if (r.test.empty() && lastKeyIsEnter(m)) {
      r.test = "EQ";
      locate(m, row, col);
      print(m, "EQ");
    }
    newLine(m);
    if (r.test == "GT" || r.test == "LT" || r.test == "NE" || r.test == "EQ") return true;
    beep(m);
  }
}

Dialog searchDialog(Module& m) {
  SearchRequest& r = m.search;
  // Reset first, because the question is skipped when no array fits and an earlier Y would
  // otherwise survive.
  r.useArray = "N";
  if (arrayOffered(m)) {
    print(m, "Search using the current ARRAY?   (<Enter>=Y/N=No) ");
    keyEntry(m, 1);
    newLine(m);
    if (lastKeyIsEsc(m)) return Dialog::Cancelled;
    // Anything but N counts as yes, including a bare Enter.
    r.useArray = m.key.entryText == "N" ? "N" : "Y";
  }
  // The configuration entry only picks the default. In each branch just the opposite letter
  // changes it, so any other answer keeps the default.
  if (m.cfg.pi[87] == "Y") {
    r.caseBlind = "Y";
    print(m, "Search Case Blind?              (<Enter>=Yes/N=No) ");
    keyEntry(m, 1);
    newLine(m);
    if (lastKeyIsEsc(m)) return Dialog::Cancelled;
    if (m.key.entryText == "N") r.caseBlind = "N";
  } else {
    r.caseBlind = "N";
    print(m, "Search Case Blind?              (<Enter>=No/Y=Yes) ");
    keyEntry(m, 1);
    newLine(m);
    if (lastKeyIsEsc(m)) return Dialog::Cancelled;
    if (m.key.entryText == "Y") r.caseBlind = "Y";
  }
  if (!readArgument(m)) return Dialog::Cancelled;
  if (!readTest(m)) return Dialog::Cancelled;
  emptyLine(m);
  // Shown before the conversion below, while a numeric argument is still readable digits.
  printLine(m, "Start =" + numberField(r.start) + ", Array? = " + r.useArray +
                   ", Argument = " + r.argument + ", Test = " + r.test);
  print(m, "Entered OK? (<Enter>=Yes, N=No)                    ");
  keyEntry(m, 1);
  newLine(m);
  r.confirmed = m.key.entryText;
  // A numeric argument is replaced by its two bytes, low byte first, as the record holds it: 300
  // is 0x012C and becomes 0x2C, 0x01. After this r.argument is no longer text. The next dialog
  // reads it afresh, so a cancelled request leaves nothing to undo.
  if (r.confirmed != "N" && r.numeric) {
    r.number = static_cast<int16_t>(readInteger(r.argument));
    uint16_t v = static_cast<uint16_t>(r.number);
    r.argument = std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    r.argLength = 2;
  }
  if (lastKeyIsEsc(m)) return Dialog::Cancelled;
  if (r.confirmed == "N") return Dialog::Refused;
  return Dialog::Confirmed;
}

// Reads the starting position; false on Esc.
bool readPosition(Module& m) {
  SearchRequest& r = m.search;
  const FileRules& rules = rulesOf(r.file);
  for (;;) {
    print(m, rules.prompt);
    int row = cursorRow(m), col = cursorCol(m);
    keyEntry(m, 4);
    if (lastKeyIsEsc(m)) return false;
    long typed = readInteger(m.key.entryText);
    // A number below 1 selects the file's default, which is then printed at the prompt so the user
    // sees what was taken.
    if (typed < 1) {
      r.start = rules.defaultStart;
      locate(m, row, col - 1);
      print(m, numberField(r.start));
      newLine(m);
    } else {
      newLine(m);
      // Capped before the cast; a larger value could wrap to a negative number and slip past the
      // upper limit below.
      r.start = static_cast<int16_t>(typed > 32767 ? 32767 : typed);
    }
    // Too high a position repeats the prompt, with a beep only for files whose rules ask for one.
    if (r.start <= rules.highest) return true;
    if (rules.beepWhenTooHigh) beep(m);
  }
}

// The layout screen of the chosen file until Esc at its position prompt.
void layoutScreen(Module& m) {
  SearchRequest& r = m.search;
  for (;;) {
    cls(m);
    for (const std::string& line : layoutLines(m, r.file)) printLine(m, line);
    if (!readPosition(m)) return;
    // Must be set before searchDialog, which takes the prompt, the entry length and the argument
    // conversion from it.
    r.numeric = numericPosition(r.file, r.start);
    // After a scan, a refusal or Esc in the dialog, the loop redraws the layout and asks for a new
    // position.
    if (searchDialog(m) == Dialog::Confirmed) runScan(m);
  }
}

}  // namespace

std::vector<std::string> layoutLines(const Module& m, int file) {
  std::vector<std::string> lines;
  lines.reserve(18);
  if (file == kSearchGrp) {
    lines.push_back("GRP RECORD LAYOUT   POS LEN                        POS LEN");
    const std::string& style = m.cfg.religiousStyle;
    if (style == "LDS") addRows(lines, kGrpLdsRows);
    else if (style == "CHR") addRows(lines, kGrpChrRows);
    else addRows(lines, kGrpOtherRows);
    addRows(lines, kGrpCommonRows);
    lines.push_back(withRightOnly("Press <Esc> to exit, or ..", {"COMMENT GRP RECORD #3", 280, 2}));
  } else if (file == kSearchAdr) {
    lines.push_back("ADR RECORD LAYOUT   POS LEN                        POS LEN");
    addRows(lines, kAdrRows);
    lines.push_back("Press <Esc> to exit, or . .");
  } else {
    lines.push_back("PED RECORD LAYOUT   POS LEN                        POS LEN");
    addRows(lines, kPedRows);
    lines.push_back("Press <Esc> to Exit, or . . .                      ");
  }
  return lines;
}

bool numericPosition(int file, int start) {
  // The record number sits at position 6 in all three layouts.
  if (start == 6) return true;
  switch (file) {
    // Covers the parent, GRP and ADR numbers (173-180), then the spouse and chart numbers
    // (201-212). Position 180 is numeric, while 181 starts a marriage date and is searched as
    // text.
    case kSearchPed: return (start >= 173 && start <= 180) || (start >= 201 && start <= 212);
    // From 224 to its end the GRP layout holds nothing but record numbers; readPosition has
    // already limited the start to 280.
    case kSearchGrp: return start >= 224;
    // Stops at 229 because 230 is the Y/N label field.
    case kSearchAdr: return start >= 226 && start <= 229;
    default: return false;
  }
}

void searchMenu(Module& m) {
  const std::string& db = databaseName(m);
  for (;;) {
    cls(m);
    drawMenuFrame(m);
    at5(m, 9, "Search Routine Menu:");
    at5(m, 11, "1.......To SEARCH " + db + ".PED fields");
    at5(m, 12, "2.......To SEARCH " + db + ".GRP fields");
    at5(m, 13, "3.......To SEARCH " + db + ".ADR fields");
    at5(m, 14, "Esc.....Return to the SF Module Main Menu");
    newLine(m);
    emptyLine(m);
    // The prompt row is remembered so that a wrong choice is asked again in place, without
    // redrawing the menu.
    int row = cursorRow(m);
    long choice = 0;
    for (;;) {
      readSelection(m, row);
      if (lastKeyIsEsc(m)) return;
      choice = readInteger(m.key.entryText);
      if (choice >= 1 && choice <= 3) break;
      beep(m);
    }
    cls(m);
    // The menu numbers are the kSearchPed, kSearchGrp and kSearchAdr values, so the items cannot
    // be reordered without changing those constants.
    m.search.file = static_cast<int>(choice);
    layoutScreen(m);
  }
}

}  // namespace klg
