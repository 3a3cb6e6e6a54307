#include <gtest/gtest.h>

#include <algorithm>

#include "platform/screen/keyscript.h"
#include "platform/screen/scripted.h"
#include "support/e2e.h"

namespace {

using klg::Key;
using klg::ScriptItem;
using Kind = klg::ScriptItem::Kind;

// A failed parse is reported but does not stop the caller, which gets whatever items were filled
// in.
std::vector<ScriptItem> parse(const std::string& text) {
  std::vector<ScriptItem> items;
  std::string error;
  EXPECT_TRUE(klg::parseKeyScript(text, items, error)) << error;
  return items;
}

TEST(KeyScript, BytesNamesAndSpecialItems) {
  // The doubled < stands for one literal <, the line break after it gives no item, and names match
  // in any case.
  auto items = parse("a<<\r\n<enter><ESC><BS><Tab><F1><F10><ShiftF8><CtrlHome><CtrlF8>"
                     "<Chr:200><Key:59><Snap><Poll:Esc><Poll:x><Del><pause>");
  // Codes run on from the first key of a group: F1 is 59, so F10 is 59 + 9 = 68.
  std::vector<std::pair<Kind, Key>> want = {
      {Kind::Key, Key::character('a')},      {Kind::Key, Key::character('<')},
      {Kind::Key, Key::character(13)},       {Kind::Key, Key::character(27)},
      {Kind::Key, Key::character(8)},        {Kind::Key, Key::character(9)},
      {Kind::Key, Key::extendedCode(59)},    {Kind::Key, Key::extendedCode(68)},
      {Kind::Key, Key::extendedCode(91)},    {Kind::Key, Key::extendedCode(119)},
      {Kind::Key, Key::extendedCode(101)},   {Kind::Key, Key::character(200)},
      {Kind::Key, Key::extendedCode(59)},    {Kind::Snap, Key{}},
      {Kind::Poll, Key::character(27)},      {Kind::Poll, Key::character('x')},
      {Kind::Key, Key::extendedCode(83)},    {Kind::Key, Key::pauseRequest()},
  };
  // The sizes must agree before the loop indexes both lists, so a mismatch ends the test here.
  ASSERT_EQ(items.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].kind, want[i].first);
    if (want[i].first != Kind::Snap) {
      EXPECT_EQ(items[i].key, want[i].second);
    }
  }
}

TEST(KeyScript, UnknownNamesAreErrors) {
  // 256 is one more than a byte can hold, and the last text lacks its closing bracket.
  for (const char* bad : {"<Nope>", "<F11>", "<Chr:256>", "<Poll:>", "<Enter"}) {
    SCOPED_TRACE(bad);
    std::vector<ScriptItem> items;
    std::string error;
    EXPECT_FALSE(klg::parseKeyScript(bad, items, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(ScriptedConsole, LooksTakeOnlyPollKeysAndWaitsTakeEverything) {
  auto backend = klg::makeScriptedBackend(parse("a<Poll:x>b"), "");
  klg::Screen s;
  EXPECT_TRUE(backend->looksFindNothing());
  EXPECT_FALSE(backend->poll(s).has_value());  // "a" is for a prompt
  EXPECT_EQ(backend->wait(s, 100), Key::character('a'));
  EXPECT_FALSE(backend->looksFindNothing());
  EXPECT_EQ(backend->poll(s), Key::character('x'));
  EXPECT_TRUE(backend->looksFindNothing());
  EXPECT_FALSE(backend->poll(s).has_value());
  EXPECT_EQ(backend->wait(s, 100), Key::character('b'));
  EXPECT_TRUE(backend->looksFindNothing());  // nothing left
  EXPECT_FALSE(klg::makeScriptedBackend(parse("<Pause>a"), "")->looksFindNothing());
  EXPECT_THROW(backend->wait(s, 100), klg::ScriptEnded);
  auto second = klg::makeScriptedBackend(parse("<Poll:Esc>"), "");
  EXPECT_EQ(second->wait(s, 100), Key::character(27));
}

TEST(ScriptedConsole, APauseHoldsTheLookUntilTheNextKeyWhichIsUsedUp) {
  klgtest::TempDir dir;
  std::string log = dir.file("log");
  klg::Console console;
  // Played in order: the look gets x; the next look meets the pause, logs the frame and swallows
  // y; then Esc comes through. The waits give a, then c, because b only ends the second pause.
  console.backend = klg::makeScriptedBackend(parse("<Poll:x><Pause><Snap>y<Poll:Esc>a<Pause>bc"), log);
  klg::screenClear(console.screen);
  EXPECT_EQ(console.poll(), Key::character('x'));
  klg::screenWrite(console.screen, "HELD");
  // The look takes the pause, logs the held screen and uses up the y.
  EXPECT_FALSE(console.poll().has_value());
  EXPECT_EQ(console.poll(), Key::character(27));
  // A waiting read holds the same way and then waits on.
  EXPECT_EQ(console.wait(100), Key::character('a'));
  EXPECT_EQ(console.wait(100), Key::character('c'));
  EXPECT_THROW(console.wait(100), klg::ScriptEnded);
  auto frames = klgtest::parseScreenLog(klgtest::readFile(log));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].row_(1), klgtest::row80("HELD"));
}

TEST(ScriptedConsole, APauseHoldsAFullScanUntilAKey) {
  klgtest::Install inst;
  // A PED search over all records, held at its first look at the keyboard.
  auto run = klgtest::runModule(inst.dir.path,
                                "21<Enter><Enter>ZZZZ<Enter><Enter><Enter><Pause><Snap>x<Snap><Enter>");
  // The count must be right before the frames are indexed below.
  ASSERT_EQ(run.frames.size(), 3u);  // held, ended, and the last frame of the run
  auto shows = [](const klgtest::Frame& f, const std::string& text) {
    return std::any_of(f.lines.begin(), f.lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_FALSE(shows(run.frames[0], "Number of records read"));
  EXPECT_TRUE(shows(run.frames[1], "Number of records read                  60 "));
  // The key that ended the hold was used up: the closing prompt shows nothing typed.
  const klgtest::Frame& ended = run.frames[1];
  // Only the part of the row left of the cursor is searched, as a typed key would have been echoed
  // there; col counts from 1, hence the minus one.
  EXPECT_EQ(ended.row_(ended.row).substr(0, static_cast<size_t>(ended.col - 1)).find('x'), std::string::npos)
      << ended.row_(ended.row);
}

TEST(ScriptedConsole, ALookLeavesASnapForTheNextWait) {
  klgtest::TempDir dir;
  std::string log = dir.file("log");
  auto backend = klg::makeScriptedBackend(parse("<Poll:x><Snap><Poll:Esc>y"), log);
  klg::Screen s;
  klg::screenClear(s);
  EXPECT_EQ(backend->poll(s), Key::character('x'));
  klg::screenWrite(s, "RECORD 2");
  // The next item is no poll key: the look sees nothing and logs nothing.
  EXPECT_FALSE(backend->poll(s).has_value());
  EXPECT_EQ(klgtest::parseScreenLog(klgtest::readFile(log)).size(), 0u);
  klg::screenWrite(s, " DONE");
  // The waiting read carries out the snap, then takes the poll key as a plain key.
  EXPECT_EQ(backend->wait(s, 100), Key::character(27));
  EXPECT_EQ(backend->wait(s, 100), Key::character('y'));
  auto frames = klgtest::parseScreenLog(klgtest::readFile(log));
  ASSERT_EQ(frames.size(), 1u);
  // Both writes are in the frame, which proves it was taken at the wait and not at the earlier
  // look.
  EXPECT_EQ(frames[0].row_(1), klgtest::row80("RECORD 2 DONE"));
}

TEST(ScriptedConsole, FramesShowCellsAsUtf8) {
  klg::Screen s;
  klg::screenClear(s);
  klg::screenWrite(s, "\xC9\xCD\xBB");
  // Row 2, column 1 gets code 0, which must come out as a blank.
  s.at(2, 1).ch = 0;
  s.beeps = 2;
  std::string log;
  klg::appendScreenFrame(log, s, 4);
  // Three characters were written, so the cursor is at column 4 and 77 blanks fill the row to 80.
  std::string want = "--- screen 4 cursor 1,4 beeps 2\n\u2554\u2550\u2557" + std::string(77, ' ') +
                     "\n" + std::string(80, ' ') + "\n";
  EXPECT_EQ(log.substr(0, want.size()), want);
  // One header line plus 25 screen rows make 26 line ends.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 26);
}

}  // namespace
