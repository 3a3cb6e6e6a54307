/*
 * Draws the main menu, takes a choice and runs the matching feature, over and over. Each pass
 * redraws the whole screen, since the features draw over it and the current format shown in the
 * items may have changed. A choice is checked against the current listing format before it is
 * accepted. The loop has no normal end: Esc goes through the closing steps to the exit prompt, and
 * failures leave by an exception that is caught outside.
 */
#include "app/mainmenu.h"

#include "app/module.h"
#include "app/switching.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "drivers/formats.h"
#include "listing/listing.h"
#include "output/output.h"
#include "search/search.h"
#include "selection/search_array.h"
#include "surname/surname.h"

namespace klg {
namespace {

constexpr uint8_t kFull = 219, kUpper = 223, kLower = 220;
constexpr int kPromptRow = 22;

void blocks(Module& m, int row, int from, int to, uint8_t ch) {
  locate(m, row, from);
  for (int c = from; c <= to; ++c) screenPutChar(m.screen(), ch);
}

// The walls stand in columns 2, 25, 58 and 79, which leaves 22 characters for the left text, 32
// for the middle and 20 for the right. A longer text would run over a wall, and a shorter one
// would leave cells of its panel unpainted.
void panelRow(Module& m, int row, const std::string& left, const std::string& middle,
              const std::string& right) {
  normalColors(m);
  for (int c : {2, 25, 58, 79}) screenSetCell(m.screen(), row, c, kFull);
  reverseColors(m);
  locate(m, row, 3);
  print(m, left);
  locate(m, row, 59);
  print(m, right);
  normalColors(m);
  locate(m, row, 26);
  print(m, middle);
}

void drawBanner(Module& m) {
  normalColors(m);
  blocks(m, 2, 2, 25, kFull);
  blocks(m, 2, 26, 57, kUpper);
  blocks(m, 2, 58, 79, kFull);
  panelRow(m, 3, std::string(22, ' '), "    ********* SF **********     ", " Use this module to ");
  panelRow(m, 4, "  KINSHIP LEDGER 3.2.7", "    Special Features Module     ", " produce a Surname  ");
  // The middle text fits only with a ten-character date: 19 before it, 10 for the date and 3 after
  // make 32.
  panelRow(m, 5, "  A Genealogy System  ", "  Index - Search - List - Format", " Index, list records");
  panelRow(m, 6, std::string(22, ' '), "     Today's Date: " + m.pf.clock->date() + "   ",
           " or do searches.    ");
  blocks(m, 7, 2, 25, kFull);
  blocks(m, 7, 26, 57, kLower);
  blocks(m, 7, 58, 79, kFull);
}

void at5(Module& m, int row, const std::string& text) {
  locate(m, row, 5);
  print(m, text);
}

std::string formatNumber(const Module& m) { return numberField(m.fmt.current); }

// The message of the first compatibility rule that refuses the item, or "".
std::string refusal(const Module& m, int item) {
  int f = m.fmt.current;
  std::string n = formatNumber(m);
  // Formats 5 and 6 go only with item 4 among the listings. Of the others, format 2 refuses items
  // 4 and 5, format 3 refuses 5 and format 4 refuses 4. Items 1, 2 and 6 pass with every format.
  if ((f == 5 || f == 6) && (item == 3 || item == 5))
    return "Format" + n + "can only be selected with menu item 4";
  bool refused = (f == 2 && (item == 4 || item == 5)) || (f == 3 && item == 5) || (f == 4 && item == 4);
  if (refused) return "Format" + n + "is not compatible with menu item" + numberField(item);
  return "";
}

// The switches are defaults for this listing and must be set before the settings screen, so that
// they don't overwrite what is chosen there. An empty compressedDefault counts as off.
void startListing(Module& m, int item) {
  m.listingType = item;
  m.out.sw.compressed = m.cfg.compressedDefault == "1";
  m.out.sw.lines88 = true;
  m.out.sw.eject85 = true;
  m.out.listingStartFlag = "A";
  outputSettingsScreen(m, OutputPurpose::Listing);
  listingRoutine(m);
}

// Since this is declared never to return, exitPrompt has to leave by an exception, and case 0 in
// mainMenu needs no break. The output and the record files are closed before the offer to save.
[[noreturn]] void leaveMainMenu(Module& m) {
  m.listingType = 0;
  resetPrinter(m);
  cls(m);
  closeOutput(m);
  closeRecordFiles(m);
  recordClose(m.fmt.file);
  offerSave(m);
  exitPrompt(m);
}

// Reads the choice at the prompt row until it is one the menu takes.
int readChoice(Module& m) {
  for (;;) {
    readSelection(m, kPromptRow);
    // Zero stands for Esc alone: a typed 0 fails the range test below and only beeps.
    if (lastKeyIsEsc(m)) return 0;
    long choice = readInteger(m.key.entryText);
    if (choice < 1 || choice > 7) {
      beep(m);
      continue;
    }
    // Item 7 skips the format check, so the driver file can be updated whatever format is current.
    if (choice == 7) return 7;
    std::string message = refusal(m, static_cast<int>(choice));
    if (choice != 6 && !message.empty()) {
      beepAndClearRow24(m);
      print(m, message);
      continue;
    }
    return static_cast<int>(choice);
  }
}

}  // namespace

void drawMainMenu(Module& m) {
  normalColors(m);
  cls(m);
  drawBanner(m);
  m.out.outputFileKind = 5;
  drawMenuFrame(m);
  const std::string& db = databaseName(m);
  const std::string& drivers = m.cfg.fileNames[kFileDrivers];
  std::string n = formatNumber(m);
  at5(m, 9, "Special Features Module Main Menu:");
  at5(m, 11, "(Current " + drivers + " format =" + n + ", Title: " + m.fmt.title + ")");
  at5(m, 13, "1.......To PRODUCE a SURNAME INDEX from " + db + ".PED");
  at5(m, 14, "2.......To SEARCH " + db + ".PED/GRP/ADR to select records to list");
  at5(m, 15, "3.......To LIST " + db + ".PED/GRP/ADR ( Using " + drivers + " format" + n + ")");
  at5(m, 16, "4.......To LIST " + db + ".GRP only ( Using " + drivers + " format" + n + ")");
  at5(m, 17, "5.......To LIST " + db + ".ADR only ( Using " + drivers + " format" + n + ")");
  at5(m, 18, "6.......To SELECT Another " + drivers + " listing format");
  at5(m, 19, "7.......To UPDATE " + drivers + " (the field drivers file)");
  at5(m, 20, "Esc.....Exit Back to KLG Modules Menu");
  // Prints nothing, but leaves the cursor at row 21, column 5.
  at5(m, 21, "");
}

void mainMenu(Module& m) {
  for (;;) {
    drawMainMenu(m);
    int choice = readChoice(m);
    switch (choice) {
      case 0: leaveMainMenu(m);
      case 1: surnameIndexMenu(m); break;
      case 2: searchMenu(m); break;
      case 3:
      case 4:
      case 5: startListing(m, choice); break;
      case 6: selectFormat(m); break;
      case 7:
        openDriverFile(m);
        fieldDriverMenu(m);
        break;
      default: break;
    }
    // Ends the product of a feature that returned normally. A feature left by an exception skips
    // this line, and menuReentry makes the same call instead.
    endProduct(m);
  }
}

}  // namespace klg
