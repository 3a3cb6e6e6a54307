// Whole-process benchmarks of the module at full scale: a sample installation
// of 32767 persons, each scenario run several times through the scripted
// console, medians of wall time and the peak resident memory, each figure
// also against its floor measured in the same run right after it: one
// process (bench_floor), started as the module is, that reads the files the
// run reads once, writes the run's output bytes to a new file at once and,
// where the module flushes its product, flushes the file and its folder.
//
// Usage: bench_fullscale --build DIR [--runs N] [--persons N] [--out FILE]
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* kDate = "12-22-2026";

struct Scenario {
  const char* name;
  const char* keys;
  const char* output;                // the file the run writes, or ""
  std::vector<std::string> reads;    // record files the run reads
  bool durable = false;              // the module flushes the output and its folder before it is done
};

const std::vector<std::string> kAll = {"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR"};
// What every run reads at its start: the configuration, the database's
// information, the printer codes, the field catalogue and the formats.
const std::vector<std::string> kStartReads = {"PROGINFO.KLG", "PTRCODE1.KLG", "SAMPLE.DBI",
                                              "KLGSPCFT.KLG", "FDRIVERS.KLG"};

const Scenario kScenarios[] = {
    {"start-up and exit", "<Esc><Enter>", "", {}},
    {"PED search (all records)", "21<Enter><Enter>ZZZZ<Enter><Enter><Enter><Enter><Esc><Esc><Esc><Enter><Enter>", "",
     {"SAMPLE.PED"}},
    {"GRP search (all records)", "22<Enter><Enter>1<Enter><Enter><Enter><Enter><Esc><Esc><Esc><Enter><Enter>", "",
     {"SAMPLE.GRP"}},
    {"ADR search (all records)", "23<Enter><Enter>ZZZZ<Enter><Enter><Enter><Enter><Esc><Esc><Esc><Enter><Enter>", "",
     {"SAMPLE.ADR"}},
    {"PED listing to PRINTSPC.1", "35<Enter>2<Esc><Esc><Enter>", "PRINTSPC.1", kAll, true},
    {"GRP listing to PRINTSPC.1", "45<Enter>2<Esc><Esc><Enter>", "PRINTSPC.1", {"SAMPLE.GRP"}, true},
    {"ADR listing to PRINTSPC.1", "55<Enter>2<Esc><Esc><Enter>", "PRINTSPC.1", {"SAMPLE.ADR"}, true},
    {"surname index to SAMPLE.SUR", "135<Enter><Enter><Enter><Enter><Enter><Esc><Enter>", "SAMPLE.SUR",
     {"SAMPLE.PED"}, true},
};

struct Measure {
  double ms = 0;
  long maxRssKb = 0;
  int status = 0;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void setLine(const std::string& path, int n, const std::string& text) {
  std::vector<std::string> lines;
  std::string all = readFile(path), cur;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\r') continue;
    if (all[i] == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += all[i];
    }
  }
  if (static_cast<int>(lines.size()) < n) lines.resize(static_cast<size_t>(n));
  lines[static_cast<size_t>(n - 1)] = text;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& l : lines) out << l << "\r\n";
}

Measure runProcess(const std::string& dir, const std::vector<std::string>& args) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("KLG_DATE", kDate, 1);
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  Measure m;
  m.ms = std::chrono::duration<double, std::milli>(end - start).count();
  m.maxRssKb = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

std::string fmt(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void removeOutputs(const std::string& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind("PRINTSPC.", 0) == 0 || name == "SAMPLE.SUR" || name == "SAMPLE.ARR") fs::remove(e.path());
  }
}

// The module in the terminal back end on a pseudo-terminal, driven like a
// user: the time of a full PED search from the confirming key to the closing
// counts, and all bytes the module wrote to the terminal.
struct PtyRun {
  double scanMs = 0;
  long bytes = 0;
  bool ok = false;
};

class Pty {
 public:
  bool start(const std::string& dir, const std::string& module) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
    std::string slaveName = ::ptsname(master_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      int slave = ::open(slaveName.c_str(), O_RDWR);
      winsize ws{};
      ws.ws_row = 25;
      ws.ws_col = 80;
      ::ioctl(slave, TIOCSWINSZ, &ws);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      ::dup2(slave, 2);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::setenv("KLG_DATE", kDate, 1);
      ::setenv("TERM", "xterm", 1);
      ::execl(module.c_str(), module.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid_ > 0;
  }
  // Reads until the text appears in what came since the last call.
  bool waitFor(const std::string& text, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t at = seen_.find(text);
      if (at != std::string::npos) {
        seen_.erase(0, at + text.size());
        return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[65536];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      bytes += n;
      seen_.append(buf, static_cast<size_t>(n));
      if (std::getenv("KLG_BENCH_TRACE")) std::fwrite(buf, 1, static_cast<size_t>(n), stderr);
      if (seen_.size() > (1 << 20)) seen_.erase(0, seen_.size() - 4096);
    }
  }
  void send(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) < 0) return;
  }
  void drain(int ms) { waitFor("\x01never\x01", ms); }
  bool finish() {
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
        std::fprintf(stderr, "bench: the module ended with status %d\n", status);
        return false;
      }
      drain(50);
      ::usleep(20000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
  }
  ~Pty() {
    // A run that went wrong must not leave the module waiting for keys.
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  long bytes = 0;

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
};

PtyRun ptySearch(const std::string& dir, const std::string& module) {
  PtyRun run;
  Pty pty;
  if (!pty.start(dir, module)) {
    std::fprintf(stderr, "bench: no pseudo-terminal\n");
    return run;
  }
  struct Step {
    const char* waitFor;
    const char* keys;
  } steps[] = {
      // The terminal gets unchanged blanks as cursor moves: single words only.
      {"Selection", "2"}, {"Routine", "1"},       {"starting", "\r"}, {"Blind", "\r"},
      {"argument", "ZZZZ\r"}, {"EQ", "\r"}, {"OK?", nullptr},
  };
  for (const Step& s : steps) {
    if (!pty.waitFor(s.waitFor, 10000)) {
      std::fprintf(stderr, "bench: the terminal never showed \"%s\" (%ld bytes came)\n", s.waitFor,
                   pty.bytes);
      return run;
    }
    pty.drain(60);
    if (s.keys) pty.send(s.keys);
  }
  auto t0 = std::chrono::steady_clock::now();
  pty.send("\r");
  if (!pty.waitFor("matches", 300000)) {
    std::fprintf(stderr, "bench: the search never ended\n");
    return run;
  }
  run.scanMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  pty.drain(100);
  pty.send("\r");
  for (const char* keys : {"\x1b", "\x1b", "\x1b"}) {
    pty.drain(200);
    pty.send(keys);
  }
  if (!pty.waitFor("Save", 5000)) {
    std::fprintf(stderr, "bench: no save offer\n");
    return run;
  }
  pty.drain(60);
  pty.send("\r");
  if (!pty.waitFor("Exit", 5000)) {
    std::fprintf(stderr, "bench: no exit prompt\n");
    return run;
  }
  pty.drain(60);
  pty.send("\r");
  run.ok = pty.finish();
  if (!run.ok) std::fprintf(stderr, "bench: the module did not end cleanly\n");
  run.bytes = pty.bytes;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  std::string build = "build", out;  // no --out: the figures go to the terminal only
  int runs = 5, persons = 32767;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--build") build = argv[i + 1];
    else if (a == "--runs") runs = std::atoi(argv[i + 1]);
    else if (a == "--persons") persons = std::atoi(argv[i + 1]);
    else if (a == "--out") out = argv[i + 1];
  }
  build = fs::absolute(build).string();
  std::string dir = (fs::temp_directory_path() / ("klgbench-" + std::to_string(::getpid()))).string();
  fs::remove_all(dir);
  std::string make = build + "/klgsample '" + dir + "' --persons " + std::to_string(persons) + " >/dev/null";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "bench: the sample maker failed\n");
    return 1;
  }
  long stamp = 0;
  for (const char* p = kDate; *p; ++p) stamp += static_cast<unsigned char>(*p);
  setLine(dir + "/PROGINFO.KLG", 100, " " + std::to_string(stamp));
  setLine(dir + "/PROGINFO.KLG", 20, "1");   // no inactive questions
  setLine(dir + "/PROGINFO.KLG", 89, "Y");   // format number in headings, no question
  // The module alone is measured: the sample's stand-in Modules Menu (a shell
  // script) gives way to a program that does nothing.
  fs::remove(dir + "/KLGMMENU");
  fs::create_symlink("/bin/true", dir + "/KLGMMENU");
  std::string module = build + "/klgspcft", floor = build + "/bench_floor";

  struct Row {
    const Scenario* s;
    double t, f, fMenu, rssMb;
    long outputBytes;
    int status;
  };
  std::vector<Row> rows;
  bool ok = true;
  for (const Scenario& s : kScenarios) {
    std::string keys = dir + "/bench.keys";
    std::ofstream(keys, std::ios::binary | std::ios::trunc) << s.keys;
    removeOutputs(dir);
    runProcess(dir, {module, "--keys", keys});  // warm the page cache and FDRIVERS.KLG
    std::vector<double> times, floorTimes, floorMenuTimes;
    long rss = 0;
    int status = 0;
    long outputBytes = 0;
    // Each floor run follows a module run, so both meet the same load.
    for (int r = 0; r < runs; ++r) {
      removeOutputs(dir);
      Measure m = runProcess(dir, {module, "--keys", keys});
      times.push_back(m.ms);
      rss = std::max(rss, m.maxRssKb);
      status = std::max(status, m.status);
      if (*s.output) outputBytes = static_cast<long>(fs::exists(dir + "/" + s.output) ? fs::file_size(dir + "/" + s.output) : -1);
      std::vector<std::string> floorArgs = {floor};
      if (s.durable) floorArgs.push_back("--durable");
      floorArgs.push_back(*s.output ? dir + "/floor.out" : "-");
      floorArgs.push_back(std::to_string(std::max(0L, outputBytes)));
      for (const auto& f : kStartReads) floorArgs.push_back(dir + "/" + f);
      for (const auto& f : s.reads) floorArgs.push_back(dir + "/" + f);
      // Both make a new file: freeing the last run's file is no part of either.
      fs::remove(dir + "/floor.out");
      Measure fm = runProcess(dir, floorArgs);
      if (fm.status != 0) status = std::max(status, 100 + fm.status);
      floorTimes.push_back(fm.ms);
      fs::remove(dir + "/floor.out");
      // The same floor ending as the module ends, in the Modules Menu.
      floorArgs.insert(floorArgs.begin() + (s.durable ? 2 : 1), {"--then", dir + "/KLGMMENU"});
      Measure fmenu = runProcess(dir, floorArgs);
      if (fmenu.status != 0) status = std::max(status, 100 + fmenu.status);
      floorMenuTimes.push_back(fmenu.ms);
      fs::remove(dir + "/floor.out");
    }
    rows.push_back({&s, median(times), median(floorTimes), median(floorMenuTimes), static_cast<double>(rss) / 1024.0,
                    outputBytes, status});
    if (status != 0 || (*s.output && outputBytes <= 0)) ok = false;
  }

  // Every run starts and ends a process: the first row measures that alone,
  // and "start-up" says how much of each ratio it makes, so that the rest of
  // the ratio is the work of the run itself.
  const double startT = rows.front().t;
  std::ostringstream report;
  char head[256];
  std::snprintf(head, sizeof head, "%-30s %9s %9s %7s %9s %8s %12s %10s %6s\n", "run", "median ms", "floor ms",
                "ratio", "start-up", "peak MB", "output bytes", "+menu ms", "ratio");
  report << "persons " << persons << ", " << runs << " runs each, medians; floor: one process reading "
         << "the run's files once, writing its output once, flushed (file and folder) where the module flushes\n"
         << "start-up: the module's start-up and exit (first row, " << fmt(startT)
         << " ms) divided by the run's floor, the part of the ratio it makes\n"
         << "+menu: the floor ending in the start of KLGMMENU, as every run of the module ends, and the run's ratio to it\n"
         << head;
  for (const Row& r : rows) {
    char line[256];
    std::snprintf(line, sizeof line, "%-30s %9.2f %9.2f %7.2f %9.2f %8.1f %12ld %10.2f %6.2f%s%s\n", r.s->name, r.t,
                  r.f, r.f > 0 ? r.t / r.f : 0, r.f > 0 ? startT / r.f : 0, r.rssMb, r.outputBytes, r.fMenu,
                  r.fMenu > 0 ? r.t / r.fMenu : 0, r.s->durable ? "  flushed" : "",
                  r.status != 0 ? "  FAILED (exit status)" : "");
    report << line;
  }
  removeOutputs(dir);
  PtyRun pty = ptySearch(dir, module);
  char ptyLine[256];
  std::snprintf(ptyLine, sizeof ptyLine,
                "\nterminal back end on a pseudo-terminal, full PED search: scan %.2f ms, "
                "%.2f times the whole scripted run above (%.2f ms); %ld bytes written to the terminal%s\n",
                pty.scanMs, rows[1].t > 0 ? pty.scanMs / rows[1].t : 0, rows[1].t, pty.bytes,
                pty.ok ? "" : "  FAILED");
  report << ptyLine;
  if (!pty.ok) ok = false;
  if (!out.empty()) std::ofstream(out) << report.str();
  std::fputs(report.str().c_str(), stdout);
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
