// The one keyboard routine and the small screen helpers every screen uses.
#pragma once
#include <array>
#include <string>

namespace klg {

struct Module;

struct KeyState {
  int keyLimit = 1;
  std::string entryText;  // typed text, upper-cased unless upperCasing is off
  std::string lastKey;    // one character, or a zero byte and an extended code
  bool upperCasing = true;
  bool navigationKeys = false;
  std::array<bool, 10> navigationFlags{};  // flags 1..9
  int cursorChar = 95;
  int blinkDelay = 5000;
};

// Navigation flags: 1 Up, 2 Down, 3 Left, 4 Right, 5 Home, 6 End,
// 7 Ctrl+Home, 8 Ctrl+End, 9 F10.
enum NavFlag { kNavUp = 1, kNavDown, kNavLeft, kNavRight, kNavHome, kNavEnd, kNavCtrlHome,
               kNavCtrlEnd, kNavF10 };

// Reads up to `limit` keystrokes at the cursor (sets KeyLimit first).
void keyEntry(Module& m, int limit);
bool lastKeyIsEsc(const Module& m);
bool lastKeyIsEnter(const Module& m);
// The navigation flag that ended the last entry, or 0.
int navigationFlag(const Module& m);

// Writes the prompt at the cursor, reads a line up to Enter and drops it.
void lineInputWait(Module& m, const std::string& prompt);
// Waits the configured pause length in seconds.
void pause(Module& m);
void pauseSeconds(Module& m, int seconds);
void drawMenuFrame(Module& m);
// The selection prompt of the menus at column 5 of the row, then one key there.
void readSelection(Module& m, int row);
void clearRowAt5(Module& m, int row);
void beepAndClearRow24(Module& m);

// Milliseconds of one blink phase for a blink delay of `rounds`.
int blinkPhaseMs(int rounds);

}  // namespace klg
