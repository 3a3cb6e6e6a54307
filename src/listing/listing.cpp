// The record listing routine: which records to list, the inactive-record
// and format-number questions, then the run through the engine.
#include "listing/listing.h"

#include <algorithm>
#include <vector>

#include "app/config.h"
#include "app/module.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "db/records.h"
#include "listing/engine.h"
#include "output/output.h"
#include "selection/search_array.h"

namespace klg {
namespace {

// Most numbers the user may put in a vector; the menu text for item 3 quotes the same 50, so both
// must change together.
constexpr size_t kVectorLimit = 50;
const char* const kZero = "ZERO or NEGATIVE NUMBER INVALID ";
const char* const kTooHigh = "TOO HIGH, CANNOT EXCEED";
const char* const kSure = "    Are you sure? (Press <Enter> for Yes, N for No) ";

// The file being listed, worked out from the listing type. It supplies the label in every prompt,
// the highest record number accepted and the size of the current array for that file.
struct Target {
  std::string label;  // "PED", "GRP" or "ADR"
  long max = 0;       // the file's record count
  long arrayCount = 0;
};

// Type 4 selects groups and 5 addresses; every other value falls to the PED case. The counts are
// copied, so a change to the array shows only after the next call, which the menu makes each time
// it is drawn.
Target targetOf(const Module& m) {
  Target t;
  switch (m.listingType) {
    case 4:
      t.label = "GRP";
      t.max = m.cfg.grpCount;
      t.arrayCount = m.arr.grpCount;
      break;
    case 5:
      t.label = "ADR";
      t.max = m.cfg.adrCount;
      t.arrayCount = m.arr.adrCount;
      break;
    default:
      t.label = "PED";
      t.max = m.cfg.pedCount;
      t.arrayCount = m.arr.pedCount;
      break;
  }
  return t;
}

// The entry text must be empty too: a typed answer that was ended with Enter must not pass for a
// plain Enter.
bool enterPressed(const Module& m) { return lastKeyIsEnter(m) && m.key.entryText.empty(); }

// A record number typed at the cursor (up to 6 keys), then a line end;
// false on Esc.
bool readRecordNumber(Module& m, const std::string& prompt, long& value) {
  print(m, prompt);
  keyEntry(m, 6);
  newLine(m);
  // Esc leaves `value` untouched, so callers must test the result before using the number.
  if (lastKeyIsEsc(m)) return false;
  value = readInteger(m.key.entryText);
  return true;
}

void rangeMessage(Module& m, const std::string& text) {
  beep(m);
  emptyLine(m);
  emptyLine(m);
  print(m, text);
  emptyLine(m);
}

// Asks for the low and then the high number, repeating each question until the answer is valid.
// `run` is filled in only after both are accepted, so Esc at either prompt returns false and
// leaves it as it was.
bool rangeScreen(Module& m, const Target& t, ListingRun& run) {
  cls(m);
  print(m, "    " + t.label + " LISTING RANGE SELECTION ROUTINE:");
  emptyLine(m);
  print(m, "    Maximum " + t.label + " Range is: ( 1 -" + numberField(t.max) + ") ");
  long low = 0, high = 0;
  for (;;) {
    emptyLine(m);
    printLine(m, "    Press <Esc> to Exit, or . . .");
    if (!readRecordNumber(m, "    Enter the lowest " + t.label + " number in the range to list    ", low))
      return false;
    if (low < 1) rangeMessage(m, kZero);
    else if (low > t.max) rangeMessage(m, kTooHigh + numberField(t.max));
    else break;
  }
  for (;;) {
    if (!readRecordNumber(m, "    Enter the highest " + t.label + " number in the range to list   ", high))
      return false;
    // The tests run in this order and the first that fails picks the message. With a maximum of 6
    // and a low of 1, a high of 9 spans 8, more than 5, and gets CANNOT EXCEED; with a low of 5, a
    // high of 7 spans only 2 and is caught by the last test as TOO HIGH. Equal numbers are valid
    // and list one record.
    if (high < 1) rangeMessage(m, kZero);
    else if (high < low) rangeMessage(m, "MUST BE GREATER THAN OR EQUAL TO" + numberField(low));
    else if (high - low > t.max - 1) rangeMessage(m, "CANNOT EXCEED" + numberField(t.max));
    else if (high > t.max) rangeMessage(m, kTooHigh + numberField(t.max));
    else break;
  }
  run.mode = SelectionMode::Range;
  run.first = low;
  run.last = high;
  return true;
}

// --- The vector screen -------------------------------------------------

using Vector = std::vector<int16_t>;

void showVector(Module& m, const Vector& v) {
  emptyLine(m);
  for (int16_t n : v) print(m, numberField(n));
  newLine(m);
}

// The message for a number outside 1 to the maximum, or "" for a good one.
std::string badNumber(long n, long max) {
  if (n < 1) return kZero;
  if (n > max) return kTooHigh + numberField(max);
  return "";
}

// The first number of a new vector; false on Esc.
bool firstNumber(Module& m, const Target& t, Vector& v) {
  cls(m);
  print(m, "    " + t.label + " VECTOR SELECTION ROUTINE:");
  emptyLine(m);
  for (;;) {
    printLine(m, "    Press <Esc> to exit, or . . .");
    long n = 0;
    if (!readRecordNumber(m, "    Enter the first " + t.label + " record number in the vector     ", n))
      return false;
    std::string bad = badNumber(n, t.max);
    if (bad.empty()) {
      // Replaces whatever the vector held, so it starts with exactly this one number.
      v.assign(1, static_cast<int16_t>(n));
      return true;
    }
    beep(m);
    emptyLine(m);
    printLine(m, bad);
  }
}

// Further numbers until Esc; the vector never grows beyond its limit.
void nextNumbers(Module& m, const Target& t, Vector& v) {
  for (;;) {
    // A full vector does not end the loop: the user is told to press Esc but is still prompted,
    // and the size test before push_back keeps further numbers out.
    if (v.size() >= kVectorLimit) {
      beep(m);
      emptyLine(m);
      printLine(m, "You have reached the limit of the vector, Press <Esc> Now ");
    }
    emptyLine(m);
    printLine(m, "    Press <Esc> to stop, or . . .");
    long n = 0;
    if (!readRecordNumber(m, "    Enter the NEXT " + t.label + " record number in the vector      ", n))
      return;
    std::string bad = badNumber(n, t.max);
    if (!bad.empty()) {
      beep(m);
      emptyLine(m);
      printLine(m, bad);
      continue;
    }
    // Numbers are kept in the order typed and duplicates are not rejected, so entering 7, 3, 7
    // gives a vector of three.
    if (v.size() < kVectorLimit) v.push_back(static_cast<int16_t>(n));
    showVector(m, v);
  }
}

void deleteNumbers(Module& m, const Target& t, Vector& v) {
  for (;;) {
    emptyLine(m);
    printLine(m, "    Press <Esc> stop, or . . .");
    long n = 0;
    if (!readRecordNumber(m, "    Enter the " + t.label + " record number TO BE DELETED           ", n))
      return;
    // Only the first match goes: deleting 7 from 7, 3, 7 leaves 3, 7. A number that is not in the
    // vector changes nothing, and the vector may be emptied here.
    auto it = std::find(v.begin(), v.end(), n);
    if (it != v.end()) v.erase(it);
    showVector(m, v);
  }
}

// Holds the message on the screen until the user answers; the answer itself is ignored, and the
// callers then start a new vector.
void vectorEmpty(Module& m, const std::string& text) {
  newLine(m);
  print(m, text);
  keyEntry(m, 1);
  newLine(m);
}

// The vector becomes the current array for the listing's file.
void useVector(Module& m, const Vector& v) {
  SearchArray& a = m.arr;
  auto n = static_cast<int16_t>(v.size());
  // The stored counts replace those of the previous array. An empty vector gives 0 throughout, and
  // the listing menu then offers no item 4.
  a.count = n;
  for (size_t i = 0; i < v.size(); ++i) {
    // Array entries are filled from position 1, matching the listing run, whose first position is
    // 1. Just the number for the listed file is written in each entry.
    ArrayEntry& e = a.entry[i + 1];
    if (m.listingType == 4) e.grp = v[i];
    else if (m.listingType == 5) e.adr = v[i];
    else e.ped = v[i];
  }
  // The counts of the other two files are zeroed, so their listing menus do not offer this array
  // as theirs.
  a.pedCount = m.listingType == 3 ? n : 0;
  a.grpCount = m.listingType == 4 ? n : 0;
  a.adrCount = m.listingType == 5 ? n : 0;
  a.kind = ArrayKind::Ped;
  a.pedOnly = m.listingType != 3;
}

// Again shows the menu with the same vector, StartOver throws the vector away and asks for a first
// number, and Done means it has been stored as the current array.
enum class MenuOutcome { Again, StartOver, Done };

MenuOutcome vectorMenuOnce(Module& m, const Target& t, Vector& v) {
  showVector(m, v);
  emptyLine(m);
  printLine(m, "    1.......To ADD ANOTHER RECORD to the vector");
  printLine(m, "    2.......To DELETE A RECORD from the vector");
  printLine(m, "    3.......To SORT THE VECTOR in record number order");
  printLine(m, "    4.......To STOP LOADING the VECTOR and EXIT to use it");
  printLine(m, "    Esc.....To CLEAR the vector, NOT use it, and START OVER");
  emptyLine(m);
  int row = cursorRow(m);
  for (;;) {
    readSelection(m, row);
    if (lastKeyIsEsc(m)) {
      locate(m, row, 5);
      print(m, kSure);
      keyEntry(m, 1);
      newLine(m);
      // Any reply except N clears the vector, unlike item 4 below, which insists on Enter or N.
      return m.key.entryText == "N" ? MenuOutcome::Again : MenuOutcome::StartOver;
    }
    const std::string& typed = m.key.entryText;
    if (typed == "1") {
      nextNumbers(m, t, v);
      return MenuOutcome::Again;
    }
    if (typed == "2") {
      if (v.empty()) {
        vectorEmpty(m, "Vector empty. Press <Enter> ");
        return MenuOutcome::StartOver;
      }
      deleteNumbers(m, t, v);
      return MenuOutcome::Again;
    }
    if (typed == "3") {
      if (v.empty()) {
        vectorEmpty(m, "    Vector empty. Press <Enter> ");
        return MenuOutcome::StartOver;
      }
      // Ascending order, with duplicates kept: 9, 3, 9 becomes 3, 9, 9.
      std::stable_sort(v.begin(), v.end());
      return MenuOutcome::Again;
    }
    if (typed == "4") {
      for (;;) {
        print(m, kSure);
        keyEntry(m, 1);
        newLine(m);
        if (m.key.entryText == "N") return MenuOutcome::Again;
        if (enterPressed(m)) {
          useVector(m, v);
          return MenuOutcome::Done;
        }
        beep(m);
      }
    }
    beep(m);
    locate(m, row, 1);
  }
}

// Each pass begins with an empty vector, which is how StartOver clears it. Esc at the first number
// returns before useVector is reached, so the current array stays as it was.
void vectorScreen(Module& m, const Target& t) {
  for (;;) {
    Vector v;
    if (!firstNumber(m, t, v)) return;
    nextNumbers(m, t, v);
    MenuOutcome outcome = MenuOutcome::Again;
    while (outcome == MenuOutcome::Again) outcome = vectorMenuOnce(m, t, v);
    if (outcome == MenuOutcome::Done) return;
  }
}

// --- Before the run ----------------------------------------------------

char askInactive(Module& m) {
  auto first = [&m](char& choice) {
    cls(m);
    emptyLine(m);
    print(m, "    Print inactive records?    ( <Enter> for Yes, N for No ) ");
    keyEntry(m, 1);
    newLine(m);
    const std::string& typed = m.key.entryText;
    choice = typed == "N" || typed == "n" ? 'N' : 'Y';
  };
  auto second = [&m](char& choice) {
    emptyLine(m);
    print(m, "    Print ONLY inactive records? (<Enter> for No, Y for Yes) ");
    keyEntry(m, 1);
    newLine(m);
    const std::string& typed = m.key.entryText;
    choice = typed == "Y" || typed == "y" ? 'D' : 'Y';
  };
  char choice = 'Y';
  switch (m.cfg.inactiveOption) {
    case 1: return choice;
    case 2: first(choice); break;
    case 3: second(choice); break;
    default:
      first(choice);
      // Leaving inactive records out rules out listing only those, so the second question follows
      // just a Yes. Enter and then Y gives 'D'; N at the first question gives 'N' at once.
      if (choice == 'Y') second(choice);
      break;
  }
  emptyLine(m);
  return choice;
}

// Whether the heading names the format; false when Esc goes back.
bool askFormatNumber(Module& m, bool& named) {
  // A configured Y or N settles the matter without a question; with any other value the user is
  // asked on each run.
  const std::string& line = m.cfg.pi[89];
  if (line == "Y" || line == "N") {
    named = line == "Y";
    return true;
  }
  for (;;) {
    cls(m);
    print(m, "    Press <Enter> to Include Format #, N if Not ");
    keyEntry(m, 1);
    if (lastKeyIsEsc(m)) return false;
    if (enterPressed(m)) {
      named = true;
      return true;
    }
    if (m.key.entryText == "N") {
      named = false;
      return true;
    }
    beep(m);
  }
}

// For a printer only: the user starts the run; false when Esc aborts it.
bool askBegin(Module& m) {
  if (m.out.sw.toFile || m.out.sw.toScreen) return true;
  for (;;) {
    emptyLine(m);
    print(m, "    Press <Enter> to Begin, <Esc> to Abort ");
    keyEntry(m, 1);
    if (lastKeyIsEsc(m)) return false;
    if (enterPressed(m)) {
      cls(m);
      return true;
    }
    beep(m);
  }
}

// Takes its own copy of the run and completes it with the answers. Esc at the format or begin
// question returns before anything is listed, and the menu comes up again.
void prepareAndRun(Module& m, ListingRun run) {
  run.inactive = askInactive(m);
  if (!askFormatNumber(m, run.nameFormat)) return;
  if (!askBegin(m)) return;
  // In array mode `last` is a position in the array, not a record number, so it is held to the
  // array's capacity; the other modes must not be cut this way.
  if (run.mode == SelectionMode::Array && run.last > kMaxEntries) run.last = kMaxEntries;
  runListing(m, run);
}

// One showing of the menu; false when Esc leaves the routine.
bool menuOnce(Module& m) {
  Target t = targetOf(m);
  cls(m);
  bool arrayShown = m.arr.kind != ArrayKind::None && t.arrayCount > 0;
  if (arrayShown) {
    locate(m, 25, 50);
    print(m, "Array (" + numberField(t.arrayCount) + ")");
    locate(m, 1, 1);
  }
  // Page number and line restart at each showing of the menu, so one listing does not carry on the
  // numbering of the last.
  m.out.pageNumber = 0;
  m.out.pageLine = 0;
  locate(m, 9, 5);
  print(m, databaseName(m) + "." + t.label + " RECORD LISTING ROUTINE:");
  locate(m, 11, 5);
  print(m, "1.......To list a RANGE of " + t.label + " RECORDS");
  locate(m, 12, 5);
  print(m, "2.......To list ALL THE " + t.label + " RECORDS");
  locate(m, 13, 5);
  print(m, "3.......To specify an ARRAY of up to 50 " + t.label + " RECORDS");
  int row = 14;
  if (arrayShown) {
    // Item 4 takes row 14 and pushes the Esc line to row 15; without an array the Esc line moves
    // up to 14.
    locate(m, row++, 5);
    print(m, "4.......To list records IN CURRENT " + t.label + " ARRAY");
  }
  locate(m, row, 5);
  print(m, "Esc.....Exit Back to SF Main Menu");
  emptyLine(m);
  int promptRow = cursorRow(m);
  for (;;) {
    readSelection(m, promptRow);
    if (lastKeyIsEsc(m)) return false;
    // This refers to the live key entry, which the next question overwrites. Branches that ask
    // more questions must return without testing it again.
    const std::string& typed = m.key.entryText;
    ListingRun run;
    if (typed == "4") {
      if (t.arrayCount <= 0) {
        newLine(m);
        printLine(m, "No " + t.label + " ARRAY to list");
        beep(m);
        continue;
      }
      run.mode = SelectionMode::Array;
      run.first = 1;
      run.last = t.arrayCount;
      prepareAndRun(m, run);
      return true;
    }
    if (typed == "1") {
      // Esc in the range screen skips the run but still returns true, so the user lands back on
      // this menu.
      if (rangeScreen(m, t, run)) prepareAndRun(m, run);
      return true;
    }
    if (typed == "2") {
      run.mode = SelectionMode::All;
      run.first = 1;
      run.last = t.max;
      prepareAndRun(m, run);
      return true;
    }
    if (typed == "3") {
      // This only builds the array and lists nothing; the menu is then redrawn with item 4,
      // through which the user lists it.
      vectorScreen(m, t);
      return true;
    }
    beep(m);
    locate(m, promptRow, 1);
  }
}

}  // namespace

// Every finished or abandoned choice brings the menu back with fresh counts; only Esc at the menu
// itself ends the routine.
void listingRoutine(Module& m) {
  while (menuOnce(m)) {
  }
}

}  // namespace klg
