/*
 * Shows the 80x25 screen on the controlling terminal and turns the bytes typed there into keys.
 * makeTerminalBackend() opens the terminal, saves its settings, installs the signal handlers and
 * enters raw mode. After that poll() and wait() draw changed frames through FrameRenderer, which
 * sends the differences, and feed input to KeyDecoder. The handlers and the back end share the
 * global g: handlers set flags and write to a pipe, and checkSignals() acts on the flags in the
 * main loop. g.active says whether the terminal still has to be restored.
 */
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/terminal/keydecoder.h"
#include "platform/terminal/terminfo.h"

namespace klg {

// ---------------------------------------------------------------- rendering

int sgrForeground(int pcColour) {
  // PC bit 0 is blue and bit 2 red, ANSI has them the other way round, so the two swap and green
  // stays. PC 12, light red: bit 8 selects 90, the low bits 4 become 1, giving 91.
  int c = pcColour & 15;
  int ansi = ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2);  // PC 1 is blue, ANSI 1 red
  return (c & 8 ? 90 : 30) + ansi;
}

// Background codes lie 10 above the foreground ones, and the mask keeps the bright codes out. PC
// 1, blue, gives 34 + 10 = 44.
int sgrBackground(int pcColour) { return sgrForeground(pcColour & 7) + 10; }

namespace {

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

// Picks a short way to a cell: nothing when already there, a step right within the row, CR LF to
// the start of the next row, else an absolute position. A current row or column of 0 means unknown
// and leads to the absolute form. From 5,10 to 5,13 it sends ESC[3C.
void FrameRenderer::moveTo(std::string& out, int row, int col) {
  if (curRow_ == row && curCol_ == col) return;
  if (curRow_ == row && curCol_ > 0 && col > curCol_) {
    int gap = col - curCol_;
    out += "\x1b[";
    if (gap > 1) appendNumber(out, gap);
    out += 'C';
  } else if (col == 1 && curRow_ > 0 && curCol_ > 0 && row == curRow_ + 1) {
    out += "\r\n";
  } else {
    out += "\x1b[";
    // Parameters that equal the default 1 are left out: 1,1 is ESC[H and 7,1 is ESC[7H.
    if (row != 1 || col != 1) {
      appendNumber(out, row);
      if (col != 1) {
        out += ';';
        appendNumber(out, col);
      }
    }
    out += 'H';
  }
  curRow_ = row;
  curCol_ = col;
}

// Sends one sequence with what differs from attr_, or a reset and everything when the terminal's
// attributes are unknown. Going from 7 on 0 to 15 on 1 sends ESC[97;44m.
void FrameRenderer::setAttributes(std::string& out, const Cell& cell) {
  bool blink = (cell.fg & 16) != 0;
  int fg = cell.fg & 15, bg = cell.bg & 7;
  bool curBlink = (attr_.fg & 16) != 0;
  std::string params;
  auto add = [&params](int n) {
    if (!params.empty()) params += ';';
    params += std::to_string(n);
  };
  if (!attrKnown_) {
    add(0);
    if (blink) add(5);
    add(sgrForeground(fg));
    add(sgrBackground(bg));
  } else {
    // 25 ends blinking and leaves the colours alone, which a reset would lose.
    if (blink != curBlink) add(blink ? 5 : 25);
    if (fg != (attr_.fg & 15)) add(sgrForeground(fg));
    if (bg != (attr_.bg & 7)) add(sgrBackground(bg));
  }
  if (!params.empty()) out += "\x1b[" + params + "m";
  // Bit 16 is kept in fg, so that the next call can see a change of blinking.
  attr_ = Cell{' ', static_cast<uint8_t>(cell.fg & 31), static_cast<uint8_t>(bg)};
  attrKnown_ = true;
}

void FrameRenderer::putGlyph(std::string& out, uint8_t ch) {
  const Glyph& glyph = charset_.glyphs[ch];
  if (glyph.alternate != alternateOn_) {
    out += glyph.alternate ? charset_.smacs : charset_.rmacs;
    alternateOn_ = glyph.alternate;
  }
  out += glyph.bytes;
}

// Returns the bytes that take the terminal from the last frame to this one. The caller has to send
// them, because the recorded state moves on as if they had arrived. A size of 0 means unknown and
// counts as large enough.
std::string FrameRenderer::render(const Screen& s, int termRows, int termCols) {
  std::string out;
  bool fits = (termRows <= 0 || termRows >= kRows) && (termCols <= 0 || termCols >= kCols);
  if (!fits) {
    // The notice is sent again when the size changes. Clearing valid_ makes the first frame after
    // enlarging a full one.
    if (!notice_ || noticeRows_ != termRows || noticeCols_ != termCols) {
      out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
      std::string text = "Please enlarge the terminal to 80x25 (now " +
                         std::to_string(termCols) + "x" + std::to_string(termRows) + ")";
      // Cut to the width: with autowrap off, the surplus would pile up in the last column.
      out += text.substr(0, static_cast<size_t>(termCols));
      notice_ = true;
      noticeRows_ = termRows;
      noticeCols_ = termCols;
      valid_ = false;
      attrKnown_ = false;
      curRow_ = curCol_ = 0;
      cursorShown_ = 0;
    }
  } else {
    bool full = !valid_;
    if (full) {
      out += "\x1b[0m\x1b[H\x1b[2J";
      out += charset_.enacs;
      attrKnown_ = false;
      curRow_ = curCol_ = 1;
      // -1 is neither shown nor hidden, so the cursor state is sent below in either case.
      cursorShown_ = -1;
      notice_ = false;
    }
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        const Cell& cell = s.at(r, c);
        // After a notice last_ no longer matches the terminal, so a full frame sends all 2000
        // cells.
        if (!full && cell == last_[r - 1][c - 1]) continue;
        moveTo(out, r, c);
        setAttributes(out, cell);
        putGlyph(out, cell.ch);
        // After the last column terminals differ (pending wrap): position unknown.
        curCol_ = c < kCols ? c + 1 : 0;
        if (c == kCols) curRow_ = 0;
      }
    }
    // Every frame leaves the normal character set on, for whatever writes next.
    if (alternateOn_) {
      out += charset_.rmacs;
      alternateOn_ = false;
    }
    last_ = s.cells;
    valid_ = true;

    if (s.cursorVisible) {
      moveTo(out, std::clamp(s.row, 1, kRows), std::clamp(s.col, 1, kCols));
      if (cursorShown_ != 1) out += "\x1b[?25h";
      cursorShown_ = 1;
    } else if (cursorShown_ != 0) {
      out += "\x1b[?25l";
      cursorShown_ = 0;
    }
  }
  // Several beeps since the last frame give one bell.
  if (s.beeps > beeps_) out += '\a';
  beeps_ = s.beeps;
  return out;
}

// ------------------------------------------------------- signals and restore

namespace {

// Alternate screen, autowrap off, cursor hidden. Without autowrap, writing row 25, column 80
// cannot scroll a 25-row terminal.
constexpr char kEnterSeq[] = "\x1b[?1049h\x1b[?7l\x1b[?25l";
// Leaves the alternate screen last, so that the attributes, wrapping and cursor are already normal
// when the user's earlier text returns.
constexpr char kResetSeq[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// What the signal handlers need; plain data, set before `active` is raised.
struct TerminalState {
  volatile sig_atomic_t active = 0;     // raw mode and alternate screen in force
  volatile sig_atomic_t suspended = 0;  // left by Ctrl+Z, to re-enter on SIGCONT
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  // -1 while no back end exists; makeTerminalBackend() refuses a second one otherwise.
  int fd = -1;
  termios saved{};
  termios raw{};
  // Kept open once made and used again by a later back end.
  int wakeRead = -1, wakeWrite = -1;
  bool installed = false;
  bool stopHandled = false;  // Ctrl+Z was not ignored at start
};
TerminalState g;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGBUS, SIGFPE,  SIGILL, SIGABRT};
struct sigaction gPrevious[NSIG];

// write() may take part of the data or be interrupted, so this loops; on any other error the rest
// is dropped.
void writeRaw(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
}

// Async-signal-safe: write and tcsetattr only.
void restoreTerminal(int when) {
  // Does nothing when already restored, so finish(), the destructor and the exit hook can all call
  // it.
  if (!g.active) return;
  g.active = 0;
  writeRaw(g.fd, kResetSeq, sizeof kResetSeq - 1);
  tcsetattr(g.fd, when, &g.saved);
}

void enterTerminal() {
  // Raised before the changes, so that a fatal signal arriving between them still restores the
  // terminal.
  g.active = 1;
  tcsetattr(g.fd, TCSADRAIN, &g.raw);
  writeRaw(g.fd, kEnterSeq, sizeof kEnterSeq - 1);
}

// The byte makes poll(2) in wait() return even if the signal came just before it blocked. When the
// pipe is full the byte is lost, but then a wake-up is already pending.
void wake() {
  if (g.wakeWrite >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g.wakeWrite, &c, 1);
  }
}

void onFatalSignal(int sig) {
  int savedErrno = errno;
  restoreTerminal(TCSANOW);
  // Hand the signal on to what handled it before (the default action: end).
  sigaction(sig, &gPrevious[sig], nullptr);
  raise(sig);  // delivered as soon as this handler returns
  errno = savedErrno;
}

void onStop(int) {
  int savedErrno = errno;
  if (g.active) {
    restoreTerminal(TCSANOW);
    // Tells onContinue() that the terminal was in use; when it was not, continuing leaves the
    // terminal alone.
    g.suspended = 1;
    wake();  // where the stop is discarded, the main loop takes the terminal back
  }
  // A caught SIGTSTP does not stop the process, so the default action goes back in before the
  // signal is raised again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  raise(SIGTSTP);  // stops the process once this handler returns
  errno = savedErrno;
}

void installStopHandler() {
  struct sigaction sa {};
  sa.sa_handler = onStop;
  sigemptyset(&sa.sa_mask);
  // poll(2) is not restarted by this flag; wait() handles its EINTR itself.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
}

void onContinue(int) {
  int savedErrno = errno;
  // Done even when the terminal was not in use, because onStop() sets the default action in that
  // case too.
  if (g.stopHandled) installStopHandler();
  if (g.suspended) {
    g.suspended = 0;
    enterTerminal();
    g.continued = 1;
    wake();
  }
  errno = savedErrno;
}

void onResize(int) {
  int savedErrno = errno;
  g.resized = 1;
  wake();
  errno = savedErrno;
}

void restoreAtExit() { restoreTerminal(TCSADRAIN); }

alignas(16) char gAltStack[64 * 1024];

void installHandlers() {
  // A second pass would record onFatalSignal() as its own previous action, and the raised signal
  // would then come back to it again and again.
  if (g.installed) return;
  g.installed = true;

  // Crash handlers must run even when the stack is what overflowed.
  stack_t current{};
  // An alternate stack that other code has set up stays in use.
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t alt{};
    alt.ss_sp = gAltStack;
    alt.ss_size = sizeof gAltStack;
    sigaltstack(&alt, nullptr);
  }

  for (int sig : kFatalSignals) {
    sigaction(sig, nullptr, &gPrevious[sig]);
    bool crash = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL ||
                 sig == SIGABRT;
    if (!crash && gPrevious[sig].sa_handler == SIG_IGN) continue;  // e.g. under nohup
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    sigaction(sig, &sa, nullptr);
  }

  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  struct sigaction previous {};
  sigaction(SIGTSTP, nullptr, &previous);
  if (previous.sa_handler != SIG_IGN) {
    g.stopHandled = true;
    installStopHandler();
  }
  sa.sa_handler = onContinue;
  sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = onResize;
  sigaction(SIGWINCH, &sa, nullptr);

  std::atexit(restoreAtExit);
}

bool makeWakePipe() {
  if (g.wakeRead >= 0) return true;
  int fds[2];
  if (pipe(fds) != 0) return false;
  for (int fd : fds) {
    // Non-blocking at both ends: a handler must not hang in wake(), and drainWakePipe() reads
    // until nothing is left.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  g.wakeRead = fds[0];
  g.wakeWrite = fds[1];
  return true;
}

termios rawMode(const termios& saved) {
  termios t = saved;
  // With IXON off, Ctrl+S reaches KeyDecoder as the pause request instead of stopping output; with
  // ISTRIP off, bytes above 127 keep their top bit.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                      ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  t.c_lflag |= ISIG;  // Ctrl+C, Ctrl+\ and Ctrl+Z stay signals
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 0;  // reads never wait; poll(2) does the waiting
  t.c_cc[VTIME] = 0;
  return t;
}

// Milliseconds, capped at 2000; unset, empty, negative or not wholly numeric text gives 40. "25"
// gives 25, "25ms" gives 40, "5000" gives 2000.
int escDelayFromEnvironment() {
  const char* text = std::getenv("ESCDELAY");
  if (!text || !*text) return 40;
  char* end = nullptr;
  long ms = std::strtol(text, &end, 10);
  if (*end != '\0' || ms < 0) return 40;
  return static_cast<int>(std::min(ms, 2000L));
}

// Compares prefixes, so rxvt-unicode counts too. The answer decides what CSI 23~ and CSI 24~ mean
// to the decoder.
bool rxvtLikeTerminal() {
  const char* term = std::getenv("TERM");
  if (!term) return false;
  return std::strncmp(term, "linux", 5) == 0 || std::strncmp(term, "rxvt", 4) == 0;
}

// ---------------------------------------------------------------- back end

using Clock = std::chrono::steady_clock;
// Holds poll() to about 60 changed frames a second; wait() and flush() do not wait for it.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);
constexpr auto kReadInterval = std::chrono::milliseconds(1);
constexpr uint8_t kCtrlL = 0x0C;

// poll() is the quick look of a busy program, wait() the blocking read, and both hand out keys
// through take(). escDeadline_ is set while the decoder holds an unfinished sequence; when it
// passes, a bare ESC becomes a key.
class TerminalBackend final : public ConsoleBackend {
 public:
  TerminalBackend(int escDelayMs, KeyDecoder::Options options, TerminalCharset charset)
      : escDelay_(escDelayMs), decoder_(std::move(options)), renderer_(std::move(charset)) {
    // Needs g.fd, which the factory sets before it constructs the back end.
    querySize();
  }

  ~TerminalBackend() override {
    // Has to come before the close, as it writes to g.fd. The -1 then lets a new back end be made.
    restoreTerminal(TCSADRAIN);
    int fd = g.fd;
    g.fd = -1;
    ::close(fd);
  }

  std::optional<Key> poll(const Screen& screen) override {
    Clock::time_point now = Clock::now();
    checkSignals();
    if (screen.generation != lastGeneration_ || pendingFull_) {
      // A change that comes too early stays pending, since its generation is not recorded; a later
      // look or flush() draws it.
      if (now - lastFrame_ >= kFrameInterval) render(screen, now);
    }
    if (auto k = take(screen)) return k;
    // Reading the terminal is a system call and long runs look once per
    // record: keys are fetched at most once a millisecond.
    if (now - lastRead_ >= kReadInterval) {
      lastRead_ = now;
      if (readInput() > 0) noteInput(now);
    }
    if (escDeadline_ && now >= *escDeadline_) expireEsc();
    return take(screen);
  }

  std::optional<Key> wait(const Screen& screen, int timeoutMs) override {
    flush(screen);
    std::optional<Clock::time_point> deadline;
    // A negative timeout sets no deadline, so the wait lasts until a key comes.
    if (timeoutMs >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (checkSignals()) render(screen, Clock::now());
      if (auto k = take(screen)) return k;
      Clock::time_point now = Clock::now();
      if (escDeadline_ && now >= *escDeadline_) {
        expireEsc();
        continue;
      }
      if (deadline && now >= *deadline) return std::nullopt;

      std::optional<Clock::time_point> until = deadline;
      // Sleeps until the nearer deadline: with 500 ms left for the caller and 40 for a held ESC,
      // poll(2) gets 40.
      if (escDeadline_ && (!until || *escDeadline_ < *until)) until = escDeadline_;
      int pollMs = -1;
      if (until) {
        // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the deadline.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
        pollMs = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
      }
      pollfd fds[2] = {{g.fd, POLLIN, 0}, {g.wakeRead, POLLIN, 0}};
      int r = ::poll(fds, 2, pollMs);
      if (r < 0) {
        // The signal may have set a flag, which the top of the loop looks at.
        if (errno == EINTR) continue;
        hangUp();
      }
      if (r <= 0) continue;
      if (fds[1].revents & POLLIN) drainWakePipe();
      if (fds[0].revents & POLLIN) {
        if (readInput() <= 0) hangUp();  // readable but nothing: the terminal is gone
        noteInput(Clock::now());
      } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        hangUp();
      }
    }
  }

  void flush(const Screen& screen) override {
    checkSignals();
    if (screen.generation != lastGeneration_ || pendingFull_) render(screen, Clock::now());
  }

  bool realTime() const override { return true; }

  void finish(const Screen&) override { restoreTerminal(TCSADRAIN); }

  void resume(const Screen& screen) override {
    if (!g.active) {
      enterTerminal();
      renderer_.invalidate();
    }
    render(screen, Clock::now());
  }

 private:
  // True when a signal asked for a full redraw.
  bool checkSignals() {
    if (!g.resized && !g.continued && !g.suspended) return false;
    if (g.suspended) {
      // Still running after Ctrl+Z: no shell could stop this process group
      // (orphaned), so the stop was discarded. Take the terminal back.
      g.suspended = 0;
      // No SIGCONT came, so onContinue() has not put the handler back.
      installStopHandler();
      enterTerminal();
    }
    if (g.resized) {
      // Cleared before the query, so that a resize arriving meanwhile raises it again and is not
      // lost.
      g.resized = 0;
      querySize();
    }
    g.continued = 0;
    renderer_.invalidate();
    // poll() and flush() ignore the result and test this flag instead.
    pendingFull_ = true;
    return true;
  }

  // The next key for the module. Ctrl+L repaints everything and is no key;
  // while the screen cannot be shown, keys are dropped with a beep, so that
  // nothing acts on a screen the user does not see.
  std::optional<Key> take(const Screen& screen) {
    while (auto k = decoder_.next()) {
      if (*k == Key::character(kCtrlL)) {
        renderer_.invalidate();
        render(screen, Clock::now());
        continue;
      }
      if (tooSmall()) {
        if (g.active) writeRaw(g.fd, "\a", 1);
        continue;
      }
      return k;
    }
    return std::nullopt;
  }

  bool tooSmall() const { return (rows_ > 0 && rows_ < kRows) || (cols_ > 0 && cols_ < kCols); }

  // The bytes only wake poll(2); the flags say what happened.
  static void drainWakePipe() {
    char buf[64];
    while (::read(g.wakeRead, buf, sizeof buf) > 0) {
    }
  }

  void querySize() {
    winsize ws{};
    // On failure the previous size stays in force.
    if (ioctl(g.fd, TIOCGWINSZ, &ws) == 0) {
      rows_ = ws.ws_row;
      cols_ = ws.ws_col;
    }
  }

  void render(const Screen& screen, Clock::time_point now) {
    lastGeneration_ = screen.generation;
    lastFrame_ = now;
    pendingFull_ = false;
    if (!g.active) return;
    std::string out = renderer_.render(screen, rows_, cols_);
    writeRaw(g.fd, out.data(), out.size());
  }

  // Reads what has arrived without waiting; bytes read, or -1.
  long readInput() {
    char buf[512];
    long total = 0;
    for (;;) {
      ssize_t n = ::read(g.fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      // Bytes from earlier passes are reported first; an end or error that persists shows on the
      // next call.
      if (n <= 0) return total > 0 ? total : n;
      decoder_.feed(std::string_view(buf, static_cast<size_t>(n)));
      total += n;
      // A short read means that the waiting input was used up, which saves another call.
      if (static_cast<size_t>(n) < sizeof buf) return total;
    }
  }

  void noteInput(Clock::time_point now) {
    // The delay starts anew with each batch of bytes, so a sequence arriving in pieces stays whole
    // while the gaps are short enough.
    if (decoder_.incomplete())
      escDeadline_ = now + std::chrono::milliseconds(escDelay_);
    else
      escDeadline_.reset();
  }

  void expireEsc() {
    decoder_.timeout();
    escDeadline_.reset();
  }

  // The terminal went away: end as a hang-up would.
  [[noreturn]] void hangUp() {
    // Keeps the signal handler and the exit hook from writing to a terminal that is gone.
    g.active = 0;
    raise(SIGHUP);
    std::exit(128 + SIGHUP);  // SIGHUP was ignored
  }

  int escDelay_;
  KeyDecoder decoder_;
  FrameRenderer renderer_;
  int rows_ = 0, cols_ = 0;
  uint64_t lastGeneration_ = ~uint64_t{0};
  bool pendingFull_ = true;
  Clock::time_point lastFrame_{};
  Clock::time_point lastRead_{};
  std::optional<Clock::time_point> escDeadline_;
};

}  // namespace

std::unique_ptr<ConsoleBackend> makeTerminalBackend(std::string* error) {
  auto fail = [error](const std::string& message) -> std::unique_ptr<ConsoleBackend> {
    if (error) *error = message;
    return nullptr;
  };
  if (g.fd >= 0) return fail("the terminal is already in use by this program");
  // Opened by name, so the screen works even when standard input and output are redirected.
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(std::string("no terminal: cannot open /dev/tty: ") + std::strerror(errno));
  termios saved{};
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
    // Saved first, because close() may change errno.
    int e = errno;
    ::close(fd);
    return fail(std::string("no terminal: /dev/tty: ") + std::strerror(e));
  }
  TerminalDescription description;
  std::string refusal;
  if (!describeTerminal(std::getenv("TERM"), fd, description, refusal)) {
    ::close(fd);
    return fail(refusal);
  }
  if (!makeWakePipe()) {
    int e = errno;
    ::close(fd);
    return fail(std::string("cannot create a pipe: ") + std::strerror(e));
  }
  // The handlers read these fields, so they are filled before installHandlers() and
  // enterTerminal() run.
  g.saved = saved;
  g.raw = rawMode(saved);
  g.fd = fd;
  std::string codeset = localeCodeset();
  TerminalCharset charset =
      isUtf8Codeset(codeset) ? utf8Charset()
                             : codesetCharset(codeset, description.acsc, description.smacs,
                                              description.rmacs, description.enacs);
  KeyDecoder::Options options;
  options.shiftF1F2At23And24 = rxvtLikeTerminal();
  options.sequences = std::move(description.keys);
  // Copied out here, before charset is moved into the back end.
  options.utf8 = charset.utf8;
  options.typedHigh = charset.typedHigh;
  installHandlers();
  enterTerminal();
  return std::make_unique<TerminalBackend>(escDelayFromEnvironment(), std::move(options),
                                           std::move(charset));
}

}  // namespace klg
