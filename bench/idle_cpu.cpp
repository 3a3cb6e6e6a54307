// Runs a program in a pseudo-terminal for some seconds without typing, ends
// it with SIGTERM and reports the CPU time it used as a share of one core.
//   bench_idle_cpu [--seconds N] -- COMMAND ARGS...
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int usage() {
  std::fprintf(stderr, "usage: bench_idle_cpu [--seconds N] -- COMMAND ARGS...\n");
  return 2;
}

// Whole seconds and microseconds joined: 2 s and 500000 µs give 2.5.
double seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; }

// Reads and discards what the program draws for up to ms milliseconds.
long drain(int master, int ms) {
  long bytes = 0;
  // The end is fixed once, so a program that keeps drawing cannot stretch the wait.
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return bytes;
    pollfd p{master, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline test, which alone ends the loop.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[8192];
    ssize_t n = ::read(master, buf, sizeof buf);
    // Once the other side is closed, poll returns at once and read fails, so the pause in the else
    // branch keeps this loop from spinning until the deadline.
    if (n > 0) {
      bytes += n;
    } else {
      ::usleep(10000);  // the program closed the terminal; its end is near
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  double runSeconds = 10;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      runSeconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    } else {
      return usage();
    }
  }
  // atof gives 0 for text that is no number, so a bad --seconds value ends here, as does a missing
  // command.
  if (i >= argc || runSeconds <= 0) return usage();
  std::vector<char*> command(argv + i, argv + argc);
  command.push_back(nullptr);

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("bench_idle_cpu: pseudo-terminal");
    return 1;
  }
  std::string slaveName = ptsname(master);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  // The size is set before the fork, so the program finds 25 rows by 80 columns at its first
  // query.
  ioctl(master, TIOCSWINSZ, &ws);

  auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("bench_idle_cpu: fork");
    return 1;
  }
  if (pid == 0) {
    ::close(master);
    // Only a session leader without a terminal can take one as its controlling terminal, so setsid
    // must come before TIOCSCTTY.
    setsid();
    int tty = ::open(slaveName.c_str(), O_RDWR);
    if (tty < 0) _exit(126);
    ioctl(tty, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(tty, fd);
    if (tty > 2) ::close(tty);
    if (!std::getenv("TERM")) setenv("TERM", "xterm", 1);
    execvp(command[0], command.data());
    _exit(127);
  }

  // The output must be read all the while: with the terminal's buffer full, the program would
  // block in a write and its CPU time would be too low.
  long drawn = drain(master, static_cast<int>(runSeconds * 1000));
  int status = 0;
  rusage usage{};
  // With WNOHANG a result of 0 means still running. If the pid comes back, the process is already
  // reaped and its usage filled in, so no signal may go to that pid any more.
  bool endedEarly = wait4(pid, &status, WNOHANG, &usage) == pid;
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!endedEarly) {
    kill(pid, SIGTERM);
    auto deadline = Clock::now() + std::chrono::seconds(3);
    // Each turn drains for 10 ms, which paces the loop and lets the program write its last output
    // without blocking. After 3 seconds SIGKILL ends it, and the wait that follows can block.
    while (wait4(pid, &status, WNOHANG, &usage) != pid) {
      if (Clock::now() > deadline) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        break;
      }
      drain(master, 10);
    }
  }
  ::close(master);

  // The usage comes from whichever wait4 reaped the program. For example, 0.02 s user and 0.01 s
  // system over 10 s make 0.300%.
  double user = seconds(usage.ru_utime), system = seconds(usage.ru_stime);
  std::printf("bench_idle_cpu: %s ran %.1f s idle in a pseudo-terminal\n", command[0], wall);
  std::printf("  cpu: user %.3f s + system %.3f s = %.3f%% of one core\n", user, system,
              100.0 * (user + system) / wall);
  std::printf("  terminal output: %ld bytes\n", drawn);
  if (endedEarly) {
    std::printf("  the program ended by itself before the time was up (status %d)\n", status);
    return 1;
  }
  if (WIFSIGNALED(status))
    std::printf("  ended by signal %d after SIGTERM\n", WTERMSIG(status));
  else
    std::printf("  exited with status %d after SIGTERM\n", WEXITSTATUS(status));
  return 0;
}
