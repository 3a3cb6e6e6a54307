/*
 * Reads single keys at the blinking cursor and builds short entries from them. keyEntry takes each
 * key through readOneKey, which echoes it and notes it in `m.key`; lastKeyIsEsc, lastKeyIsEnter
 * and navigationFlag then tell the caller how the entry ended. That state holds until the next key
 * is read this way, so it must be looked at before another entry. Timed pauses, the menu frame and
 * row helpers complete the set.
 */
#include "console/keyentry.h"

#include <chrono>
#include <cstdlib>

#include "app/module.h"
#include "console/text.h"

namespace klg {
namespace {

// Extended codes of the navigation table and the flag each one sets.
int navigationFlagOf(uint8_t code) {
  switch (code) {
    case 72: case 84: return kNavUp;
    case 80: case 86: return kNavDown;
    case 75: case 88: return kNavLeft;
    case 77: case 89: return kNavRight;
    case 71: case 90: return kNavHome;
    case 79: case 91: return kNavEnd;
    case 119: case 100: return kNavCtrlHome;
    case 117: case 101: return kNavCtrlEnd;
    case 68: return kNavF10;
    // 0 can mean "no flag" because the flags start at 1.
    default: return 0;
  }
}

// Blinks the cursor character in the noted cell until a key arrives; the
// cell shows its own character again when the key is returned.
Key waitBlinking(Module& m, int row, int col, uint8_t noted) {
  Screen& s = m.screen();
  // A key already waiting is returned before the cell is touched.
  if (auto k = m.console().poll()) return *k;
  int phase = blinkPhaseMs(m.key.blinkDelay);
  for (;;) {
    screenSetCell(s, row, col, static_cast<uint8_t>(m.key.cursorChar));
    auto k = m.console().wait(phase);
    // Restored before the key is tested, so neither way out leaves the cursor character behind.
    screenSetCell(s, row, col, noted);
    if (k) return *k;
    k = m.console().wait(phase);
    if (k) return *k;
  }
}

// Rejected makes keyEntry beep, restore the cell and read again without counting the key.
enum class Read { Accepted, Rejected };

// One key of the key reader; fills lastKey and the navigation flags.
Read readOneKey(Module& m) {
  KeyState& ks = m.key;
  Screen& s = m.screen();
  // Cleared for every key, so a flag from an earlier entry cannot be taken for the present one.
  ks.navigationFlags.fill(false);
  int row = s.row, col = s.col;
  uint8_t noted = screenCharAt(s, row, col);
  Key key = waitBlinking(m, row, col, noted);
  if (key.extended()) {
    // The length of two marks an extended key; keyEntry and navigationFlag both test for it.
    ks.lastKey = std::string(1, '\0') + static_cast<char>(key.ext);
    int flag = navigationFlagOf(key.ext);
    if (ks.navigationKeys && flag != 0) {
      ks.navigationFlags[flag] = true;
      return Read::Accepted;
    }
    return Read::Rejected;
  }
  uint8_t c = key.ch;
  if (ks.upperCasing && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
  ks.lastKey = std::string(1, static_cast<char>(c));
  switch (c) {
    case 13:
      screenPutChar(s, noted);
      return Read::Accepted;
    case 27:
      return Read::Accepted;
    case 8:
      // Rejecting Backspace on an empty entry also keeps keyEntry from calling pop_back on an
      // empty string.
      if (ks.entryText.empty()) return Read::Rejected;
      screenPutChar(s, ' ');
      // With the cursor at column 7 the blank moves it to 8, and 8 - 2 = 6 is the column of the
      // last typed character. Column 1 is the limit.
      screenLocate(s, s.row, s.col - 2 < 1 ? 1 : s.col - 2);
      return Read::Accepted;
    default:
      screenPutChar(s, c);
      return Read::Accepted;
  }
}

}  // namespace

// The result stays within 10 to 2000 ms: 100 rounds would give 5 and are raised to 10, 100000
// would give 5000 and are cut to 2000.
int blinkPhaseMs(int rounds) {
  if (rounds <= 0) return 10;
  long ms = static_cast<long>(rounds) / 20;  // 5000 rounds: a quarter second
  if (ms < 10) ms = 10;
  if (ms > 2000) ms = 2000;
  return static_cast<int>(ms);
}

// The counter is one more than the characters held, so with a limit of 2 the second character ends
// the entry without Enter. Enter and navigation keys end it early and keep the text typed so far,
// while Esc empties it.
void keyEntry(Module& m, int limit) {
  KeyState& ks = m.key;
  ks.keyLimit = limit;
  ks.entryText.clear();
  int counter = 1;
  while (counter <= ks.keyLimit) {
    // Position and character are noted before the key is read, so that a rejected key can be
    // undone.
    int row = cursorRow(m), col = cursorCol(m);
    uint8_t noted = screenCharAt(m.screen(), row, col);
    if (readOneKey(m) == Read::Rejected) {
      beep(m);
      screenSetCell(m.screen(), row, col, noted);
      locate(m, row, col);
      continue;
    }
    char c = ks.lastKey[0];
    // Tested before the text is extended, or the zero byte would be added to it.
    if (ks.lastKey.size() == 2) return;  // a navigation key
    if (c == 13) return;
    if (c == 27) {
      ks.entryText.clear();
      return;
    }
    if (c == 8) {
      ks.entryText.pop_back();
      --counter;
      continue;
    }
    ks.entryText += c;
    ++counter;
  }
}

bool lastKeyIsEsc(const Module& m) { return m.key.lastKey == "\x1b"; }
bool lastKeyIsEnter(const Module& m) { return m.key.lastKey == "\r"; }

int navigationFlag(const Module& m) {
  if (m.key.lastKey.size() != 2) return 0;
  for (int f = 1; f <= 9; ++f)
    if (m.key.navigationFlags[f]) return f;
  return 0;
}

// Keys are read through waitBlinking and not keyEntry, so `entryText` and `lastKey` stay as they
// were. switchModule relies on nothing being typed over its code while a disk is asked for.
void lineInputWait(Module& m, const std::string& prompt) {
  print(m, prompt);
  // Counts the echoed characters, so Backspace cannot eat into the prompt.
  int typed = 0;
  for (;;) {
    Screen& s = m.screen();
    int row = s.row, col = s.col;
    Key key = waitBlinking(m, row, col, screenCharAt(s, row, col));
    if (key.extended()) continue;
    if (key.ch == 13) break;
    if (key.ch == 8) {
      if (typed > 0) {
        --typed;
        screenLocate(s, s.row, s.col > 1 ? s.col - 1 : 1);
        screenSetCell(s, s.row, s.col, ' ');
      }
      continue;
    }
    if (key.ch == 27) continue;
    screenPutChar(s, key.ch);
    ++typed;
  }
  newLine(m);
}

void pauseSeconds(Module& m, int seconds) {
  if (seconds <= 0) return;
  // Done before the real-time test, so the screen is shown even when no time is spent waiting.
  flushScreen(m);
  if (!m.console().backend->realTime()) return;
  // The pause compares seconds of the time of day, as the system always has;
  // a pause of a minute or more is held to 60 seconds of elapsed time.
  auto begun = std::chrono::steady_clock::now();
  int start = m.pf.clock->seconds();
  int limit = seconds < 60 ? seconds : 60;
  for (;;) {
    int now = m.pf.clock->seconds();
    // The absolute difference also ends the pause when the time of day jumps back, as from 86399
    // to 0 at midnight.
    if (seconds < 60 && std::abs(now - start) >= seconds) return;
    auto elapsed = std::chrono::steady_clock::now() - begun;
    // Bounds the wait if the time of day stands still: a pause of 5 ends after 5.999 seconds at
    // the latest, give or take one sleep. For 60 or more this is the only way out.
    if (elapsed >= std::chrono::seconds(limit) + std::chrono::milliseconds(999)) return;
    m.pf.clock->sleepMs(50);
  }
}

void pause(Module& m) { pauseSeconds(m, m.cfg.pauseLength); }

// Drawn clockwise from the top left corner; rows 9 to 22 and columns 3 to 78 stay free inside.
void drawMenuFrame(Module& m) {
  Screen& s = m.screen();
  screenSetCell(s, 8, 2, 201);
  for (int c = 3; c <= 78; ++c) screenSetCell(s, 8, c, 205);
  screenSetCell(s, 8, 79, 187);
  for (int r = 9; r <= 22; ++r) screenSetCell(s, r, 79, 186);
  screenSetCell(s, 23, 79, 188);
  for (int c = 78; c >= 3; --c) screenSetCell(s, 23, c, 205);
  screenSetCell(s, 23, 2, 200);
  for (int r = 22; r >= 9; --r) screenSetCell(s, r, 2, 186);
  locate(m, 9, 3);  // just after the last cell drawn
}

void readSelection(Module& m, int row) {
  locate(m, row, 5);
  print(m, "  <-----Enter Your Selection ");
  // Back to the first of the prompt's two leading blanks, so the typed key does not cover the
  // arrow.
  locate(m, row, 5);
  keyEntry(m, 1);
}

void clearRowAt5(Module& m, int row) {
  locate(m, row, 1);
  print(m, std::string(79, ' '));
  locate(m, row, 5);
}

void beepAndClearRow24(Module& m) {
  beep(m);
  clearRowAt5(m, 24);
}

}  // namespace klg
