// klggedcom on the full-scale sample, as whole processes, against its floor
// measured in the same run right after each export: one process
// (bench_floor) that reads what the export reads once and writes the
// export's bytes once. Standard output to a file is set against the plain
// floor, -o FILE (flushed before its rename, its folder after it) against
// the floor that flushes the file and its folder too. Peak resident memory of
// every export.
//   bench_gedcom --build DIR [--runs N] [--persons N]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Measure {
  double ms = 0;
  double cpuMs = 0;  // user and system time
  long maxRssKb = 0;
  int status = 0;
};

// argv run as a process, its standard output to `out` (or /dev/null).
Measure run(const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Measure m;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    m.status = 127;
    return m;
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  m.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  m.maxRssKb = usage.ru_maxrss;
  auto msOf = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
  m.cpuMs = msOf(usage.ru_utime) + msOf(usage.ru_stime);
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

long fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string build = "build-bench";
  int runs = 7, persons = 32767;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--build") == 0) build = argv[i + 1];
    else if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--persons") == 0) persons = std::atoi(argv[i + 1]);
  }
  char tmpl[] = "/tmp/klggedcom-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  std::string dir = tmpl;
  std::string sample = build + "/klgsample '" + dir + "' --persons " + std::to_string(persons) + " >/dev/null";
  if (std::system(sample.c_str()) != 0) return 1;
  std::string exporter = build + "/klggedcom", floor = build + "/bench_floor";
  // What the export reads: the configuration, the database's information
  // and the three record files.
  std::vector<std::string> records = {dir + "/PROGINFO.KLG", dir + "/SAMPLE.DBI", dir + "/SAMPLE.PED",
                                      dir + "/SAMPLE.GRP", dir + "/SAMPLE.ADR"};
  std::string ged = dir + "/out.ged";
  struct Row {
    const char* name;
    bool toFile;
    std::vector<double> times, floors, cpu, floorCpu;
    long rss = 0;
    long bytes = 0;
  } rows[] = {{"klggedcom > FILE", false, {}, {}, {}, {}, 0, 0}, {"klggedcom -o FILE", true, {}, {}, {}, {}, 0, 0}};
  for (int r = 0; r < runs; ++r) {
    for (Row& row : rows) {
      std::vector<std::string> args = {exporter, "--quiet", dir};
      if (row.toFile) args = {exporter, "--quiet", "-o", ged, dir};
      // Both processes make a new file: freeing the last run's file is no
      // part of either.
      ::unlink(ged.c_str());
      ::unlink((dir + "/floor.out").c_str());
      Measure m = run(args, row.toFile ? "" : ged);
      if (m.status != 0) {
        std::fprintf(stderr, "klggedcom ended with status %d\n", m.status);
        return 1;
      }
      row.times.push_back(m.ms);
      row.cpu.push_back(m.cpuMs);
      row.rss = std::max(row.rss, m.maxRssKb);
      row.bytes = fileSize(ged);
      std::vector<std::string> f = {floor};
      if (row.toFile) f.push_back("--durable");
      f.push_back(dir + "/floor.out");
      f.push_back(std::to_string(row.bytes));
      f.insert(f.end(), records.begin(), records.end());
      ::unlink((dir + "/floor.out").c_str());
      Measure fm = run(f, "");
      if (fm.status != 0) return 1;
      row.floors.push_back(fm.ms);
      row.floorCpu.push_back(fm.cpuMs);
    }
  }
  std::printf("klggedcom, %d persons, %d runs each, medians; floor: one process reading the "
              "installation once and writing the export's bytes once (file and folder flushed for -o)\n",
              persons, runs);
  std::printf("%-20s %12s %9s %9s %7s %8s %8s %9s %11s\n", "run", "output bytes", "median ms", "floor ms",
              "ratio", "cpu ms", "floor cpu", "cpu ratio", "peak RSS MB");
  for (const Row& row : rows) {
    double t = median(row.times), fl = median(row.floors), c = median(row.cpu), fc = median(row.floorCpu);
    std::printf("%-20s %12ld %9.1f %9.1f %7.2f %8.1f %8.1f %9.2f %11.1f\n", row.name, row.bytes, t, fl,
                fl > 0 ? t / fl : 0, c, fc, fc > 0 ? c / fc : 0, static_cast<double>(row.rss) / 1024.0);
  }
  std::string clean = "rm -rf '" + dir + "'";
  return std::system(clean.c_str()) == 0 ? 0 : 1;
}
