/*
 * Checks the terminal back end from two sides. The first tests hand a Screen to a FrameRenderer
 * and compare the returned bytes with exact escape sequences, with no terminal involved. The
 * others fork a child that runs the real back end on the slave side of a pseudo-terminal, while
 * the test types, resizes and sends signals from outside and collects what the child draws and
 * what it reports through a pipe. A test waits for the child's first drawing before it acts,
 * because until then the terminal is still in its original modes.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace klg {
namespace {

// ------------------------------------------------------------ the renderer

Screen blankScreen() {
  // The cursor is hidden so that the expected bytes of a frame hold only cell changes, without a
  // trailing cursor move and show sequence.
  Screen s;
  screenClear(s);
  s.cursorVisible = false;
  return s;
}

// The text a frame shows: escape sequences, CR and LF removed.
std::string visibleText(const std::string& bytes) {
  // Handles only sequences that open with ESC and '['. After these two bytes it skips to the final
  // byte, 0x40 to 0x7E, and the loop's own increment steps over that one. In "\x1b[4CY" the scan
  // stops at 'C' and only "Y" is kept. A sequence cut off at the end of the input is dropped.
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
    } else if (c != '\r' && c != '\n') {
      out += c;
    }
  }
  return out;
}

TEST(TerminalRender, PcColoursBecomeSgrWithRedAndBlueSwapped) {
  // PC colours use bit 0 for blue and bit 2 for red, SGR the reverse, so PC 1 gives 34 and PC 4
  // gives 31; green and the symmetrical values 0, 2, 5 and 7 keep their place. The bright colours
  // 8 to 15 repeat the pattern from 90.
  const int fg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(sgrForeground(c), fg[c]) << c;
  const int bg[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(sgrBackground(c), bg[c]) << c;
}

TEST(TerminalRender, FirstFrameClearsAndDrawsEveryCellThroughTheCodePage) {
  Screen s = blankScreen();
  // The values run on from row to row, modulo 256, so neighbouring cells always differ and the
  // whole code page gets drawn, control codes included. As visibleText() drops CR and LF, the
  // comparison below also fails if codes 13 or 10 reach the terminal as raw bytes.
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) screenSetCell(s, r, c, static_cast<uint8_t>((r * 80 + c) & 255));
  FrameRenderer fr;
  std::string out = fr.render(s, 25, 80);
  // rfind with position 0 can match only at the start, so this is a prefix test: attributes reset,
  // cursor home, screen cleared, and only then the cells.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  std::string expected;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) expected += cp437Utf8(s.at(r, c).ch);
  EXPECT_EQ(visibleText(out), expected);
  EXPECT_EQ(fr.render(s, 25, 80), "");  // nothing changed, nothing sent
}

TEST(TerminalRender, SendsOnlyWhatChanged) {
  // Each change is made to a blank screen that has already been drawn; bytes is the exact
  // difference the next frame must send, so a longer but equivalent sequence fails too.
  struct Row {
    const char* name;
    std::function<void(Screen&)> change;
    std::string bytes;
  } table[] = {
      {"one cell", [](Screen& s) { screenSetCell(s, 10, 20, 'X'); }, "\x1b[10;20HX"},
      {"two cells in a row", [](Screen& s) {
         screenSetCell(s, 10, 20, 'X');
         screenSetCell(s, 10, 21, 'Y');
       }, "\x1b[10;20HXY"},
      {"skip one cell", [](Screen& s) {
         // Writing X leaves the cursor in column 21, one short of 22, and a move right by one
         // needs no number.
         screenSetCell(s, 10, 20, 'X');
         screenSetCell(s, 10, 22, 'Y');
       }, "\x1b[10;20HX\x1b[CY"},
      {"skip four cells", [](Screen& s) {
         // From column 21 to column 25 are four steps, hence the 4 in the sequence.
         screenSetCell(s, 10, 20, 'X');
         screenSetCell(s, 10, 25, 'Y');
       }, "\x1b[10;20HX\x1b[4CY"},
      {"next line start", [](Screen& s) {
         // The start of the following line is reached by CR and LF, which is shorter than a cursor
         // address.
         screenSetCell(s, 10, 5, 'X');
         screenSetCell(s, 11, 1, 'Y');
       }, "\x1b[10;5HX\r\nY"},
      {"after the last column", [](Screen& s) {
         // After a character in the last column, terminals differ in where the cursor stands,
         // since many delay the wrap. The next cell is therefore addressed absolutely; the column
         // is left out because it defaults to 1.
         screenSetCell(s, 10, 80, 'X');
         screenSetCell(s, 11, 1, 'Y');
       }, "\x1b[10;80HX\x1b[11HY"},
      {"home cell", [](Screen& s) { screenSetCell(s, 1, 1, 'X'); }, "\x1b[HX"},
      {"colours", [](Screen& s) {
         // Red on blue needs both codes, 31 and 44. For the second cell only the background
         // changes, so 43 goes out alone.
         screenColor(s, 4, 1);
         screenSetCell(s, 2, 2, 'R');
         screenColor(s, 4, 6);
         screenSetCell(s, 2, 3, 'S');
       }, "\x1b[2;2H\x1b[31;44mR\x1b[43mS"},
      {"bright and blinking", [](Screen& s) {
         // Adding 16 to a foreground colour means blinking: 30 splits into SGR 5 and colour 14,
         // which is 93. Background 0 is already in force and is not sent again.
         screenColor(s, 16 + 14, 0);
         screenSetCell(s, 3, 1, 'B');
       }, "\x1b[3H\x1b[5;93mB"},
      {"frame character", [](Screen& s) { screenSetCell(s, 5, 5, 201); }, "\x1b[5;5H\xe2\x95\x94"},
      {"beep", [](Screen& s) { ++s.beeps; }, "\a"},
      {"cursor shown", [](Screen& s) {
         // The cursor is moved first and shown afterwards, so it never appears at its old place.
         s.cursorVisible = true;
         screenLocate(s, 12, 40);
       }, "\x1b[12;40H\x1b[?25h"},
  };
  for (const Row& row : table) {
    // A fresh screen and renderer for every row, as the renderer remembers the last frame and its
    // colours. The first render is thrown away; it only sets the state from which the change is
    // measured.
    Screen s = blankScreen();
    FrameRenderer fr;
    fr.render(s, 25, 80);
    row.change(s);
    EXPECT_EQ(fr.render(s, 25, 80), row.bytes) << row.name;
  }
}

TEST(TerminalRender, ColoursReturnAndBlinkEnds) {
  Screen s = blankScreen();
  FrameRenderer fr;
  fr.render(s, 25, 80);
  screenColor(s, 16 + 4, 1);
  screenSetCell(s, 4, 4, 'A');
  EXPECT_EQ(fr.render(s, 25, 80), "\x1b[4;4H\x1b[5;31;44mA");
  // Blinking needs its own code to end, 25, while the colours return through 37 and 40. The
  // previous frame left the cursor at column 5 of row 4, so no move is due.
  screenColor(s, 7, 0);
  screenSetCell(s, 4, 5, 'B');
  EXPECT_EQ(fr.render(s, 25, 80), "\x1b[25;37;40mB");  // the cursor already stands there
}

TEST(TerminalRender, SmallTerminalGetsANoticeUntilResized) {
  Screen s = blankScreen();
  screenLocate(s, 1, 1);
  screenWrite(s, "MENU");
  FrameRenderer fr;
  // Too small in both directions: the notice replaces the frame, and none of the menu may leak
  // into it.
  std::string small = fr.render(s, 20, 70);
  EXPECT_NE(small.find("Please enlarge the terminal to 80x25"), std::string::npos);
  EXPECT_EQ(visibleText(small).find("MENU"), std::string::npos);
  EXPECT_EQ(fr.render(s, 20, 70), "");  // shown once
  // The notice has overwritten the terminal, so nothing drawn before can be relied on. The first
  // frame after the enlargement has to clear and draw everything, although the Screen itself has
  // not changed.
  std::string big = fr.render(s, 30, 100);
  EXPECT_EQ(big.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(visibleText(big).rfind("MENU", 0), 0u);
}

// ------------------------------------------------- through a pseudo-terminal

using Clock = std::chrono::steady_clock;
constexpr int kPatienceMs = 3000;  // generous: only reached when something is wrong

const char kEnterAlt[] = "\x1b[?1049h";
const char kLeaveAlt[] = "\x1b[?1049l";

// Carries on after a short write and repeats one that a signal interrupted. Any other failure ends
// it silently; the test then notices through the missing reaction of the child.
void sendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// A child process whose controlling terminal is the slave side of a fresh
// pseudo-terminal; the test holds the master side and reads what the child
// draws. The child reports through a pipe.
class PtyChild {
 public:
  using Body = std::function<void(int report)>;

  // Each early return leaves pid_ at -1, so started() is false and a test must assert it before
  // anything else. The window size is set and the original modes are saved before the fork, so the
  // child finds 25 by 80 from the start and before() cannot catch modes it has already changed.
  explicit PtyChild(Body body, bool quietStderr = false) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process, which would then receive its signals.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    std::string name = ptsname(master_);
    resize(25, 80);
    // The parent keeps its own slave descriptor for the object's whole life. Through it now() can
    // read the modes even after the child has ended, and output still in the pty stays readable
    // from the master.
    slave_ = ::open(name.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0 || tcgetattr(slave_, &before_) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      ::close(master_);
      // Only the leader of a session without a controlling terminal can acquire one, so this must
      // come before the open and the ioctl.
      setsid();
      int tty = ::open(name.c_str(), O_RDWR);  // becomes the controlling terminal
      ioctl(tty, TIOCSCTTY, 0);
      // The crash rows of the signal test end the child by SIGSEGV and SIGABRT; with this limit
      // they leave no core files behind.
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      if (quietStderr) {
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 2);
      }
      // Start as from an interactive shell even when the tests run in the
      // background, where SIGINT and SIGQUIT come ignored.
      for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
      setenv("TERM", "xterm", 1);
      unsetenv("ESCDELAY");
      body(fds[1]);
      // Ends without running exit handlers or flushing stdio buffers, both of which the fork
      // copied from the test process.
      _exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its copy of the write end, so the pipe reaches end of file once the
    // child's side is gone.
    report_ = fds[0];
  }

  // Covers tests that leave early through a failed assertion. A child already reaped is not
  // signalled, because its process id may by then belong to another process.
  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, report_})
      if (fd >= 0) ::close(fd);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const termios& before() const { return before_; }
  termios now() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const std::string& output() const { return output_; }
  const std::string& reports() const { return reports_; }
  void clearOutput() { output_.clear(); }

  void type(const std::string& bytes) { sendAll(master_, bytes); }
  // Setting a different size on the master makes the kernel send SIGWINCH to the terminal's
  // foreground process group, which is how a running child learns of it.
  void resize(unsigned short rows, unsigned short cols) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Collects terminal output and reports until done() holds or time runs out.
  bool pumpUntil(const std::function<bool()>& done, int timeoutMs = kPatienceMs) {
    // One deadline covers all rounds, and each poll gets only the time that is left, so a steady
    // trickle of output cannot prolong the wait. The condition is tested before the clock: if it
    // already holds, the result is true even with no time left.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd fds[2] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}};
      if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      if (fds[0].revents & POLLIN) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) output_.append(buf, static_cast<size_t>(n));
      }
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        ssize_t n = ::read(report_, buf, sizeof buf);
        if (n > 0) reports_.append(buf, static_cast<size_t>(n));
        if (n == 0) fds[1].fd = -1;
      }
    }
    return true;
  }
  // Searches everything collected since the last clearOutput(), so text from an earlier frame
  // satisfies it at once. To wait for a second drawing of the same text, clear the output first.
  bool outputHas(const std::string& text, int timeoutMs = kPatienceMs) {
    return pumpUntil([&] { return output_.find(text) != std::string::npos; }, timeoutMs);
  }

  // Waits for the child to end, reading its output meanwhile; the wait status.
  int reap() {
    // A plain blocking waitpid could hang both sides: a child that writes its last output into a
    // full pty waits for a reader. So the status is polled and the output drained in turns of 5
    // ms. Past the deadline the child is killed, and the status then shows SIGKILL, which fails
    // the callers' checks for a normal exit or a particular signal.
    int status = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
    for (;;) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      pumpUntil([] { return false; }, 5);
    }
    reaped_ = true;
    pumpUntil([] { return false; }, 20);  // what is still in the pty
    return status;
  }

 private:
  int master_ = -1, slave_ = -1, report_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  termios before_{};
  std::string output_, reports_;
};

// Compares the fields one by one, since a comparison of the whole structure would include padding
// and line speeds.
bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Raw here means no line editing, no echo and no output processing, but signal keys stay on: a
// typed Ctrl+C still arrives as SIGINT, which the signal test depends on.
bool isRaw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_lflag & ISIG) != 0 && (t.c_oflag & OPOST) == 0;
}

void reportByte(int fd, char c) { [[maybe_unused]] ssize_t n = ::write(fd, &c, 1); }

// The child: a terminal back end that reports every key as two bytes
// (character, extended code) and ends at the key 'q'.
void keyReporter(int report) {
  // Exit code 10 tells a back end that could not be made from a regular end, which gives 0. An
  // empty result from wait() also ends the loop, so a forgotten child does not stay for ever.
  std::string error;
  auto backend = makeTerminalBackend(&error);
  if (!backend) _exit(10);
  Screen s;
  screenClear(s);
  for (;;) {
    auto k = backend->wait(s, 5000);
    if (!k) break;
    if (*k == Key::character('q')) break;
    reportByte(report, static_cast<char>(k->ch));
    reportByte(report, static_cast<char>(k->ext));
  }
  backend->finish(s);
}

// The child: a back end with "HELLO" on row 1 that waits for keys forever.
void idler(int) {
  // Never calls finish() and leaves its loop only by a signal, so any restored terminal seen by a
  // test is the work of the signal handling.
  std::string error;
  auto backend = makeTerminalBackend(&error);
  if (!backend) _exit(10);
  Screen s;
  screenClear(s);
  screenWrite(s, "HELLO");
  for (;;) backend->wait(s, -1);
}

TEST(TerminalPty, EscapeSequencesArriveAsPcKeys) {
  PtyChild child(keyReporter);
  ASSERT_TRUE(child.started());
  // Keys typed before the back end has taken the terminal would meet line editing and echo.
  ASSERT_TRUE(child.outputHas(kEnterAlt));
  // Builds the string from a list of characters because one of the two is usually zero, where a C
  // string would end.
  auto two = [](int ch, int ext) { return std::string{static_cast<char>(ch), static_cast<char>(ext)}; };
  struct {
    const char* name;
    std::string typed;
    std::string keys;  // pairs of (character, extended code)
  } table[] = {
      {"up", "\x1b[A", two(0, 72)},
      {"up ss3", "\x1bOA", two(0, 72)},
      {"pgdn", "\x1b[6~", two(0, 81)},
      {"ctrl home", "\x1b[1;5H", two(0, 119)},
      {"f1 linux console", "\x1b[[A", two(0, 59)},
      {"f10", "\x1b[21~", two(0, 68)},
      {"shift f3", "\x1b[1;2R", two(0, 86)},
      {"ctrl f8", "\x1b[19;5~", two(0, 101)},
      {"backspace", "\x7f", two(8, 0)},
      {"enter", "\r", two(13, 0)},
      {"typed e acute", "\xc3\xa9", two(130, 0)},
      {"unknown sequence dropped", "\x1b[?1;2cx", two('x', 0)},
      {"esc then a sequence at once", "\x1b\x1b[B", two(27, 0) + two(0, 80)},
      {"lone esc", "\x1b", two(27, 0)},
  };
  for (const auto& row : table) {
    // One child serves all rows, so each row looks only at the reports that arrive after this
    // point. A dropped sequence cannot be waited for; its row types an 'x' behind it, and
    // receiving just that pair shows that the sequence itself gave no key.
    size_t from = child.reports().size();
    child.type(row.typed);
    bool got = child.pumpUntil([&] { return child.reports().size() >= from + row.keys.size(); });
    ASSERT_TRUE(got) << row.name;
    EXPECT_EQ(child.reports().substr(from), row.keys) << row.name;
  }
  child.type("q");
  int status = child.reap();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TerminalPty, FrameCharactersComeOutAsUtf8) {
  PtyChild child([](int report) {
    std::string error;
    auto backend = makeTerminalBackend(&error);
    if (!backend) _exit(10);
    Screen s;
    screenClear(s);
    screenLocate(s, 3, 10);
    // These are code page bytes; the test expects each one as a three-byte UTF-8 character. They
    // share one colour and follow one another, so no escape sequence may come between them.
    screenWrite(s, "\xc9\xcd\xbb\xba\xc8\xbc\xdb\xdc\xdf");
    backend->flush(s);
    reportByte(report, 'D');
    backend->wait(s, 5000);
    backend->finish(s);
  });
  ASSERT_TRUE(child.started());
  // The frame corners and lines, full block, lower and upper half blocks.
  const std::string expected =
      "\xe2\x95\x94"   // 201
      "\xe2\x95\x90"   // 205
      "\xe2\x95\x97"   // 187
      "\xe2\x95\x91"   // 186
      "\xe2\x95\x9a"   // 200
      "\xe2\x95\x9d"   // 188
      "\xe2\x96\x88"   // 219
      "\xe2\x96\x84"   // 220
      "\xe2\x96\x80";  // 223
  EXPECT_TRUE(child.outputHas(expected)) << child.output().size();
  child.type("q");
  child.reap();
}

TEST(TerminalPty, FinishRestoresTheTerminalAndResumeTakesItBack) {
  PtyChild child([](int report) {
    std::string error;
    auto backend = makeTerminalBackend(&error);
    if (!backend) _exit(10);
    Screen s;
    screenClear(s);
    screenWrite(s, "HELLO");
    // An empty result compares unequal to the key, so a wait that runs out simply starts again.
    while (backend->wait(s, 5000) != Key::character('f')) {
    }
    backend->finish(s);
    // Reported only after finish() has returned, so the test compares the modes when they should
    // be restored, not halfway through.
    reportByte(report, 'F');
    char line[16];
    int tty = ::open("/dev/tty", O_RDONLY);
    [[maybe_unused]] ssize_t n = ::read(tty, line, sizeof line);  // cooked: waits for a line
    ::close(tty);
    backend->resume(s);
    reportByte(report, 'R');
    while (backend->wait(s, 5000) != Key::character('q')) {
    }
    backend->finish(s);
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.outputHas("HELLO"));
  EXPECT_TRUE(isRaw(child.now()));
  EXPECT_FALSE(isRaw(child.before()));

  child.type("f");
  ASSERT_TRUE(child.pumpUntil([&] { return child.reports() == "F"; }));
  EXPECT_TRUE(sameModes(child.now(), child.before()));
  EXPECT_NE(child.output().find(kLeaveAlt), std::string::npos);
  EXPECT_NE(child.output().find("\x1b[?25h"), std::string::npos);

  // Without this the searches below would find the first drawing and prove nothing about resume().
  child.clearOutput();
  child.type("go\r");  // a line for the child's plain read in cooked mode
  ASSERT_TRUE(child.pumpUntil([&] { return child.reports() == "FR"; }));
  EXPECT_TRUE(isRaw(child.now()));
  EXPECT_TRUE(child.outputHas(std::string(kEnterAlt)));
  EXPECT_TRUE(child.outputHas("HELLO"));  // drawn afresh

  child.type("q");
  int status = child.reap();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(sameModes(child.now(), child.before()));
}

TEST(TerminalPty, SignalsRestoreTheTerminalAndEndTheProgram) {
  struct {
    const char* name;
    int sig;
    bool typedCtrlC;
    bool crash;  // a sanitizer may report it and exit instead
  } table[] = {
      {"SIGTERM", SIGTERM, false, false}, {"Ctrl+C", SIGINT, true, false},
      {"SIGHUP", SIGHUP, false, false},   {"SIGQUIT", SIGQUIT, false, false},
      {"SIGSEGV", SIGSEGV, false, true},  {"SIGABRT", SIGABRT, false, true},
  };
  for (const auto& row : table) {
    PtyChild child(idler, row.crash);
    ASSERT_TRUE(child.started()) << row.name;
    ASSERT_TRUE(child.outputHas("HELLO")) << row.name;
    EXPECT_TRUE(isRaw(child.now())) << row.name;
    // The typed variant goes through the terminal, which has to turn byte 3 into SIGINT itself;
    // the other rows send the signal straight to the process.
    if (row.typedCtrlC)
      child.type("\x03");
    else
      kill(child.pid(), row.sig);
    int status = child.reap();
    // The terminal must be restored and the program still die of the same signal, so that its
    // parent sees the true cause. A handler that tidied up and exited normally would fail here.
    if (row.crash)
      EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
          << row.name << " " << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.sig) << row.name << " " << status;
    EXPECT_TRUE(sameModes(child.now(), child.before())) << row.name;
    EXPECT_NE(child.output().find(kLeaveAlt), std::string::npos) << row.name;
  }
}

TEST(TerminalPty, CtrlZThatCannotStopTakesTheTerminalBack) {
  // The child's process group has no shell to stop it (orphaned), so the
  // stop is discarded: the terminal is left for a moment, then retaken.
  PtyChild child(idler);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.outputHas("HELLO"));
  child.clearOutput();
  child.type("\x1a");
  ASSERT_TRUE(child.outputHas("HELLO"));
  // The order counts: the alternate screen has to be left first and entered again after that, so
  // the second search starts where the first one matched.
  size_t left = child.output().find(kLeaveAlt);
  EXPECT_NE(left, std::string::npos);
  EXPECT_NE(child.output().find(kEnterAlt, left), std::string::npos);
  EXPECT_TRUE(isRaw(child.now()));
  kill(child.pid(), SIGTERM);
  child.reap();
}

TEST(TerminalPty, ResizeShowsANoticeAndRedraws) {
  PtyChild child(idler);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.outputHas("HELLO"));
  child.resize(20, 60);
  ASSERT_TRUE(child.outputHas("Please enlarge the terminal to 80x25"));
  // Cleared once the notice has been seen, so the check at the end proves that the redrawn frame
  // does not repeat it.
  child.clearOutput();
  child.resize(30, 100);
  EXPECT_TRUE(child.outputHas("HELLO"));
  EXPECT_EQ(child.output().find("Please enlarge"), std::string::npos);
  kill(child.pid(), SIGTERM);
  child.reap();
}

TEST(TerminalPty, NoTerminalIsReported) {
  PtyChild child([](int report) {
    // A new session without a controlling terminal: /dev/tty cannot be opened.
    pid_t inner = fork();
    // The child already leads its own session and setsid() fails for a process group leader, so a
    // further fork is needed to get free of the terminal.
    if (inner == 0) {
      setsid();
      std::string error;
      auto backend = makeTerminalBackend(&error);
      // Three outcomes are kept apart: B for a back end that was made after all, E for a refusal
      // without a message, N for a refusal that explains itself. Only the last one passes.
      reportByte(report, backend ? 'B' : error.empty() ? 'E' : 'N');
      _exit(0);
    }
    waitpid(inner, nullptr, 0);
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.pumpUntil([&] { return !child.reports().empty(); }));
  EXPECT_EQ(child.reports(), "N");
  child.reap();
}

}  // namespace
}  // namespace klg
