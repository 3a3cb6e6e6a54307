#include "platform/terminal/terminal.h"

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
#include "support/e2e.h"

namespace klg {
namespace {

// ------------------------------------------------------------ the renderer

Screen blankScreen() {
  Screen s;
  screenClear(s);
  s.cursorVisible = false;
  return s;
}

// The text a frame shows: escape sequences, CR and LF removed.
std::string visibleText(const std::string& bytes) {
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
  const int fg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(sgrForeground(c), fg[c]) << c;
  const int bg[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(sgrBackground(c), bg[c]) << c;
}

TEST(TerminalRender, FirstFrameClearsAndDrawsEveryCellThroughTheCodePage) {
  Screen s = blankScreen();
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) screenSetCell(s, r, c, static_cast<uint8_t>((r * 80 + c) & 255));
  FrameRenderer fr;
  std::string out = fr.render(s, 25, 80);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  std::string expected;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) expected += cp437Utf8(s.at(r, c).ch);
  EXPECT_EQ(visibleText(out), expected);
  EXPECT_EQ(fr.render(s, 25, 80), "");  // nothing changed, nothing sent
}

TEST(TerminalRender, SendsOnlyWhatChanged) {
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
         screenSetCell(s, 10, 20, 'X');
         screenSetCell(s, 10, 22, 'Y');
       }, "\x1b[10;20HX\x1b[CY"},
      {"skip four cells", [](Screen& s) {
         screenSetCell(s, 10, 20, 'X');
         screenSetCell(s, 10, 25, 'Y');
       }, "\x1b[10;20HX\x1b[4CY"},
      {"next line start", [](Screen& s) {
         screenSetCell(s, 10, 5, 'X');
         screenSetCell(s, 11, 1, 'Y');
       }, "\x1b[10;5HX\r\nY"},
      {"after the last column", [](Screen& s) {
         screenSetCell(s, 10, 80, 'X');
         screenSetCell(s, 11, 1, 'Y');
       }, "\x1b[10;80HX\x1b[11HY"},
      {"home cell", [](Screen& s) { screenSetCell(s, 1, 1, 'X'); }, "\x1b[HX"},
      {"colours", [](Screen& s) {
         screenColor(s, 4, 1);
         screenSetCell(s, 2, 2, 'R');
         screenColor(s, 4, 6);
         screenSetCell(s, 2, 3, 'S');
       }, "\x1b[2;2H\x1b[31;44mR\x1b[43mS"},
      {"bright and blinking", [](Screen& s) {
         screenColor(s, 16 + 14, 0);
         screenSetCell(s, 3, 1, 'B');
       }, "\x1b[3H\x1b[5;93mB"},
      {"frame character", [](Screen& s) { screenSetCell(s, 5, 5, 201); }, "\x1b[5;5H\xe2\x95\x94"},
      {"beep", [](Screen& s) { ++s.beeps; }, "\a"},
      {"cursor shown", [](Screen& s) {
         s.cursorVisible = true;
         screenLocate(s, 12, 40);
       }, "\x1b[12;40H\x1b[?25h"},
  };
  for (const Row& row : table) {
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
  screenColor(s, 7, 0);
  screenSetCell(s, 4, 5, 'B');
  EXPECT_EQ(fr.render(s, 25, 80), "\x1b[25;37;40mB");  // the cursor already stands there
}

TEST(TerminalRender, SmallTerminalGetsANoticeUntilResized) {
  Screen s = blankScreen();
  screenLocate(s, 1, 1);
  screenWrite(s, "MENU");
  FrameRenderer fr;
  std::string small = fr.render(s, 20, 70);
  EXPECT_NE(small.find("Please enlarge the terminal to 80x25"), std::string::npos);
  EXPECT_EQ(visibleText(small).find("MENU"), std::string::npos);
  EXPECT_EQ(fr.render(s, 20, 70), "");  // shown once
  std::string big = fr.render(s, 30, 100);
  EXPECT_EQ(big.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(visibleText(big).rfind("MENU", 0), 0u);
}

TEST(TerminalRender, ALocaleCharsetSwitchesToTheAlternateSetOnlyAroundLines) {
  Screen s = blankScreen();
  FrameRenderer fr(codesetCharset("ISO-8859-1", "llqqkkxx", "\x1b(0", "\x1b(B", "\x1b)0"));
  std::string first = fr.render(s, 25, 80);
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J\x1b)0", 0), 0u);  // enabled with every full redraw
  screenLocate(s, 2, 1);
  screenWrite(s, "\x82\xc9\xcd\xbb" "A\xba");
  EXPECT_EQ(fr.render(s, 25, 80), "\x1b[2H\xe9\x1b(0lqk\x1b(BA\x1b(0x\x1b(B");
}

// ------------------------------------------------- through a pseudo-terminal

using Clock = std::chrono::steady_clock;
constexpr int kPatienceMs = 3000;  // generous: only reached when something is wrong

const char kEnterAlt[] = "\x1b[?1049h";
const char kLeaveAlt[] = "\x1b[?1049l";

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

  explicit PtyChild(Body body, bool quietStderr = false) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    std::string name = ptsname(master_);
    resize(25, 80);
    slave_ = ::open(name.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0 || tcgetattr(slave_, &before_) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      ::close(master_);
      setsid();
      int tty = ::open(name.c_str(), O_RDWR);  // becomes the controlling terminal
      ioctl(tty, TIOCSCTTY, 0);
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
      setenv("LC_ALL", "C.UTF-8", 1);  // a body may choose another terminal or locale
      unsetenv("ESCDELAY");
      body(fds[1]);
      _exit(0);
    }
    ::close(fds[1]);
    report_ = fds[0];
  }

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
  // What another program writes to the terminal behind the child's back.
  void writeToTerminal(const std::string& bytes) { sendAll(slave_, bytes); }
  void resize(unsigned short rows, unsigned short cols) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Collects terminal output and reports until done() holds or time runs out.
  bool pumpUntil(const std::function<bool()>& done, int timeoutMs = kPatienceMs) {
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
  bool outputHas(const std::string& text, int timeoutMs = kPatienceMs) {
    return pumpUntil([&] { return output_.find(text) != std::string::npos; }, timeoutMs);
  }

  // Waits for the child to end, reading its output meanwhile; the wait status.
  int reap() {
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

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool isRaw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_lflag & ISIG) != 0 && (t.c_oflag & OPOST) == 0;
}

void reportByte(int fd, char c) { [[maybe_unused]] ssize_t n = ::write(fd, &c, 1); }

// Reports every key as two bytes (character, extended code) up to the key 'q'.
void reportKeys(ConsoleBackend& backend, const Screen& s, int report) {
  for (;;) {
    auto k = backend.wait(s, 5000);
    if (!k || *k == Key::character('q')) break;
    reportByte(report, static_cast<char>(k->ch));
    reportByte(report, static_cast<char>(k->ext));
  }
  backend.finish(s);
}

// The child: a terminal back end that shows `text` on row 1 and reports keys.
void reportKeysShowing(int report, const std::string& text) {
  std::string error;
  auto backend = makeTerminalBackend(&error);
  if (!backend) _exit(10);
  Screen s;
  screenClear(s);
  screenWrite(s, text);
  reportKeys(*backend, s, report);
}

// The child: shows CP437 `text` at row 3, column 10, reports 'D' once it is
// sent, then reports keys.
void drawThenReportKeys(int report, const std::string& text) {
  std::string error;
  auto backend = makeTerminalBackend(&error);
  if (!backend) _exit(10);
  Screen s;
  screenClear(s);
  screenLocate(s, 3, 10);
  screenWrite(s, text);
  backend->flush(s);
  reportByte(report, 'D');
  reportKeys(*backend, s, report);
}

void keyReporter(int report) { reportKeysShowing(report, ""); }

// The child: a back end with "HELLO" on row 1 that waits for keys forever.
void idler(int) {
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
  ASSERT_TRUE(child.outputHas(kEnterAlt));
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
  PtyChild child([](int report) { drawThenReportKeys(report, "\xc9\xcd\xbb\xba\xc8\xbc\xdb\xdc\xdf"); });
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
    while (backend->wait(s, 5000) != Key::character('f')) {
    }
    backend->finish(s);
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
    if (row.typedCtrlC)
      child.type("\x03");
    else
      kill(child.pid(), row.sig);
    int status = child.reap();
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
  child.clearOutput();
  child.resize(30, 100);
  EXPECT_TRUE(child.outputHas("HELLO"));
  EXPECT_EQ(child.output().find("Please enlarge"), std::string::npos);
  kill(child.pid(), SIGTERM);
  child.reap();
}

// The child: the module program itself on the terminal, standard streams
// included, in `dir` (empty: where the test runs).
void execModule(const std::string& dir) {
  int tty = ::open("/dev/tty", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) dup2(tty, fd);
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(11);
  setenv("KLG_DATE", klgtest::kTestDate, 1);
  execl(KLG_MODULE_PROGRAM, KLG_MODULE_PROGRAM, static_cast<char*>(nullptr));
  _exit(12);
}

TEST(TerminalPty, ATerminalWithoutCursorAddressingIsRefusedUntouched) {
  struct {
    const char* term;
    const char* message;
  } table[] = {
      {"dumb", "klgspcft: this terminal (TERM=dumb) cannot address the cursor; use an xterm-compatible terminal"},
      {"klg-no-such-terminal",
       "klgspcft: this terminal (TERM=klg-no-such-terminal) is not in the terminfo database; use an "
       "xterm-compatible terminal"},
      {"", "klgspcft: TERM is not set, so the terminal is unknown; use an xterm-compatible terminal"},
  };
  for (const auto& row : table) {
    std::string term = row.term;
    PtyChild child([term](int) {
      if (term.empty())
        unsetenv("TERM");
      else
        setenv("TERM", term.c_str(), 1);
      execModule("");
    });
    ASSERT_TRUE(child.started()) << row.term;
    int status = child.reap();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << row.term << " " << status;
    // The message, the terminal's own line end, and not one byte more.
    EXPECT_EQ(child.output(), std::string(row.message) + "\r\n") << row.term;
    EXPECT_TRUE(sameModes(child.now(), child.before())) << row.term;
  }
}

// The child: draws in the locale that LANG names (LOCPATH `locales` when not
// empty) e acute, a double frame corner, line and corner, a double vertical,
// medium shade, full block, smiley, pilcrow and u umlaut, then reports keys.
void drawInLocale(int report, const std::string& term, const std::string& lang,
                  const std::string& locales) {
  setenv("TERM", term.c_str(), 1);
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  setenv("LANG", lang.c_str(), 1);
  if (!locales.empty()) setenv("LOCPATH", locales.c_str(), 1);
  drawThenReportKeys(report, "\x82\xc9\xcd\xbb\xba\xb1\xdb\x01\x14\x81");
}

std::string highBytes(const std::string& bytes) {
  std::string out;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80 && out.find(c) == std::string::npos) out += c;
  return out;
}

TEST(TerminalPty, ALocaleWithoutUtf8GetsItsOwnCharactersAndLineDrawing) {
  klgtest::TempDir locales;
  bool latin1 = std::system(("localedef -i en_US -f ISO-8859-1 '" + locales.path +
                             "/en_US.ISO-8859-1' >/dev/null 2>&1").c_str()) == 0;
  struct {
    const char* name;
    std::string term, lang, locales;
    std::string drawn;   // the text as sent
    std::string high;    // every byte above 127 sent, in order of first use
    std::string typed;   // keys reported for the typed bytes E9 z
  } table[] = {
      {"C", "xterm", "C", "", "?\x1b(0lqkxa\x1b(B#???", "", std::string("z\0", 2)},
      {"Latin-1", "xterm", "en_US.ISO-8859-1", locales.path, "\xe9\x1b(0lqkxa\x1b(B#?\xb6\xfc",
       "\xe9\xb6\xfc", std::string("\x82\0z\0", 4)},
      // Shift-out line drawing, with a solid block; the padding of vt220's
      // switches is not sent.
      {"C on the Linux console", "linux", "C", "", "?\x0elqkxa0\x0f???", "", std::string("z\0", 2)},
      {"C on a vt220", "vt220", "C", "", "?\x1b(0lqkxa\x1b(B#???", "", std::string("z\0", 2)},
  };
  for (const auto& row : table) {
    if (row.name == std::string("Latin-1") && !latin1) {
      std::cout << "[  SKIPPED ] Latin-1: localedef or its en_US / ISO-8859-1 sources are missing\n";
      continue;
    }
    PtyChild child([&row](int report) { drawInLocale(report, row.term, row.lang, row.locales); });
    ASSERT_TRUE(child.started()) << row.name;
    ASSERT_TRUE(child.pumpUntil([&] { return child.reports() == "D"; })) << row.name;
    ASSERT_TRUE(child.outputHas(row.drawn)) << row.name;
    child.type("\xe9z");
    EXPECT_TRUE(child.pumpUntil([&] { return child.reports().size() >= 1 + row.typed.size(); })) << row.name;
    EXPECT_EQ(child.reports().substr(1), row.typed) << row.name;
    child.type("q");
    child.reap();
    EXPECT_EQ(highBytes(child.output()), row.high) << row.name;
    EXPECT_EQ(child.output().find("$<"), std::string::npos) << row.name;
  }
}

TEST(TerminalPty, KeysOfOtherTerminalsArriveAsPcKeys) {
  auto two = [](int ch, int ext) { return std::string{static_cast<char>(ch), static_cast<char>(ext)}; };
  struct {
    const char* term;
    std::string typed;
    std::string keys;
  } table[] = {
      {"rxvt", "\x1b[7~\x1b[8~\x1b[11~\x1b[14~\x1b[23~\x1b[25~", two(0, 71) + two(0, 79) + two(0, 59) +
                                                                  two(0, 62) + two(0, 84) + two(0, 86)},
      {"screen", "\x1b[1~\x1b[4~\x1bOP\x1b[21~", two(0, 71) + two(0, 79) + two(0, 59) + two(0, 68)},
      // The FreeBSD console: F1 to F4 as CSI M to P, Insert CSI L, PgDn CSI G.
      {"cons25", "\x1b[M\x1b[P\x1b[L\x1b[G\x1b[H", two(0, 59) + two(0, 62) + two(0, 82) + two(0, 81) +
                                                       two(0, 71)},
  };
  for (const auto& row : table) {
    std::string term = row.term;
    PtyChild child([term](int report) {
      setenv("TERM", term.c_str(), 1);
      keyReporter(report);
    });
    ASSERT_TRUE(child.started()) << row.term;
    ASSERT_TRUE(child.outputHas(kEnterAlt)) << row.term;
    child.type(row.typed);
    EXPECT_TRUE(child.pumpUntil([&] { return child.reports().size() >= row.keys.size(); })) << row.term;
    EXPECT_EQ(child.reports(), row.keys) << row.term;
    child.type("q");
    int status = child.reap();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << row.term << " " << status;
  }
}

TEST(TerminalPty, CtrlLRepaintsEverythingAndIsNoKey) {
  PtyChild child([](int report) { reportKeysShowing(report, "HELLO"); });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.outputHas("HELLO"));
  child.writeToTerminal("\x1b[1;1Hwall: the system goes down");
  ASSERT_TRUE(child.outputHas("goes down"));
  child.clearOutput();
  child.type("\x0c");
  ASSERT_TRUE(child.outputHas("HELLO"));
  EXPECT_EQ(child.output().rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "cleared first";
  EXPECT_EQ(visibleText(child.output()).substr(0, 80), "HELLO" + std::string(75, ' '));
  child.type("a");
  ASSERT_TRUE(child.pumpUntil([&] { return child.reports().size() >= 2; }));
  EXPECT_EQ(child.reports(), std::string("a\0", 2));
  child.type("q");
  child.reap();
}

TEST(TerminalPty, KeysTypedWhileTheScreenCannotBeShownAreDroppedWithABeep) {
  PtyChild child([](int report) { reportKeysShowing(report, "HELLO"); });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.outputHas("HELLO"));
  child.resize(20, 60);
  ASSERT_TRUE(child.outputHas("Please enlarge the terminal to 80x25"));
  child.clearOutput();
  child.type("a\x1b[B\r");
  EXPECT_TRUE(child.outputHas("\a\a\a"));
  child.resize(30, 100);
  ASSERT_TRUE(child.outputHas("HELLO"));
  child.type("c");
  ASSERT_TRUE(child.pumpUntil([&] { return child.reports().size() >= 2; }));
  EXPECT_EQ(child.reports(), std::string("c\0", 2)) << "nothing typed under the notice arrives";
  child.type("q");
  child.reap();
}

TEST(TerminalPty, CtrlSHoldsAFullScanUntilAKey) {
  klgtest::Install inst;
  inst.setLine("PROGINFO.KLG", 34, "0");  // no pauses after the status lines
  PtyChild child([&inst](int) { execModule(inst.dir.path); });
  ASSERT_TRUE(child.started());
  // The PED search over all records, as a user types it; the screen is drawn
  // by difference, so only single words are looked for.
  const struct {
    const char* waitFor;
    const char* keys;
  } steps[] = {
      {"Selection", "2"}, {"Routine", "1"}, {"starting", "\r"}, {"Blind", "\r"},
      {"argument", "ZZZZ\r"}, {"EQ", "\r"}, {"OK?", "\r\x13"},
  };
  for (const auto& step : steps) {
    // Start-up shows its status lines for a second each.
    ASSERT_TRUE(child.outputHas(step.waitFor, 8000)) << step.waitFor;
    child.pumpUntil([] { return false; }, 30);
    child.type(step.keys);
  }
  // Held at its first look at the keyboard: the closing counts do not come.
  EXPECT_FALSE(child.outputHas("matches", 400));
  child.type("x");
  EXPECT_TRUE(child.outputHas("matches"));
  kill(child.pid(), SIGTERM);
  child.reap();
}

// A print command that hangs holds up nothing on a real terminal either:
// Esc gives it up within a second, and none of its processes is left.
TEST(TerminalPty, EscGivesUpAPrintCommandThatHangs) {
  klgtest::Install inst;
  inst.setLine("PROGINFO.KLG", 34, "0");  // no pauses after the status lines
  const std::string pidFile = inst.file("command.pid");
  PtyChild child([&](int) {
    setenv("KLG_LPT1", ("|echo $$ > '" + pidFile + "'; exec sleep 1000").c_str(), 1);
    execModule(inst.dir.path);
  });
  ASSERT_TRUE(child.started());
  // The format printout from the field-driver menu.
  const struct {
    const char* waitFor;
    const char* keys;
  } steps[] = {{"Selection", "7"}, {"Selection", "P"}, {"Return", "\r"}, {"Begin", "\r"}};
  for (const auto& step : steps) {
    ASSERT_TRUE(child.outputHas(step.waitFor, 8000)) << step.waitFor;
    child.pumpUntil([] { return false; }, 30);
    child.clearOutput();
    child.type(step.keys);
  }
  ASSERT_TRUE(child.pumpUntil([&] { return klgtest::exists(pidFile) && klgtest::readFile(pidFile).size() > 1; }));
  EXPECT_FALSE(child.outputHas("ALIGN", 300)) << "the printout waits for its command";
  auto pressed = Clock::now();
  child.type("\x1b");
  // Drawn by difference: blanks between words may be cursor moves.
  EXPECT_TRUE(child.outputHas("ALIGN", 1000));
  EXPECT_LT(Clock::now() - pressed, std::chrono::seconds(1));
  EXPECT_TRUE(child.outputHas("responding"));
  const int group = std::stoi(klgtest::readFile(pidFile));
  EXPECT_EQ(klgtest::livingInGroup(group), 0);
  kill(child.pid(), SIGTERM);
  child.reap();
}

TEST(TerminalPty, NoTerminalIsReported) {
  PtyChild child([](int report) {
    // A new session without a controlling terminal: /dev/tty cannot be opened.
    pid_t inner = fork();
    if (inner == 0) {
      setsid();
      std::string error;
      auto backend = makeTerminalBackend(&error);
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
