// A listing through a real print server: a cupsd of the test's own on a
// private port, with a raw queue that hands each job to a listener of the
// test's own. Skipped where the CUPS server and client are not installed
// or the server cannot be started.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "output/output_support.h"
#include "printer/pdf_support.h"

namespace {

using namespace outputtest;
using klgtest::TempDir;

// True when the shell finds the program on its path, or when it stands in /usr/sbin, a directory
// that an ordinary user's path may lack. The name goes into a shell command as it is, so pass
// plain program names.
bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0 ||
         std::filesystem::exists(std::string("/usr/sbin/") + program);
}

// A TCP socket on a free port of 127.0.0.1.
int listenOnFreePort(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  // The port in the zeroed address is 0, so bind picks a free one and getsockname reads back
  // which. On any failure the socket is closed and -1 is returned, with the caller's port left as
  // it was.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(at.sin_port);
  return fd;
}

// What the printer behind the raw queue receives: each connection one job.
struct Listener {
  Listener() {
    fd = listenOnFreePort(port);
    if (fd >= 0) thread = std::thread([this] { serve(); });
  }
  // The order matters: the thread is told to stop and joined before the socket closes, so serve
  // does not poll a closed descriptor.
  ~Listener() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (fd >= 0) ::close(fd);
  }
  void serve() {
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      // The wait ends after 50 ms without a connection, which is how the loop gets to see the stop
      // flag.
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string job;
      char buf[65536];
      // A job has no length in front; it ends when the sender closes the connection and read
      // returns 0.
      for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) job.append(buf, static_cast<size_t>(n));
      ::close(c);
      std::lock_guard<std::mutex> lock(mutex);
      jobs.push_back(job);
    }
  }
  // The jobs once `count` have arrived, or what arrived within 10 seconds.
  std::vector<std::string> awaitJobs(size_t count) {
    for (int i = 0; i < 200; ++i) {
      {
        // The lock is given up before the sleep, so that serve can add a job in the meantime.
        std::lock_guard<std::mutex> lock(mutex);
        if (jobs.size() >= count) return jobs;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::lock_guard<std::mutex> lock(mutex);
    return jobs;
  }
  int fd = -1, port = 0;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::mutex mutex;
  std::vector<std::string> jobs;
};

// A cupsd with its own configuration, spool and port, stopped by its
// process id when the test ends.
struct PrintServer {
  PrintServer() {
    // A throwaway socket finds a free port and is closed again so that cupsd can listen on it. If
    // none is found, pid stays -1 and running false, and the test is skipped.
    int probe = listenOnFreePort(port);
    if (probe < 0) return;
    ::close(probe);
    const std::string& d = dir.path;
    for (const char* sub : {"spool", "cache", "state", "tmp", "log"})
      std::filesystem::create_directories(d + "/" + sub);
    klgtest::writeFile(d + "/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port) +
                                              "\nLogLevel warn\nDirtyCleanInterval 0\n<Location />\n  Order allow,deny\n"
                                              "  Allow from 127.0.0.1\n</Location>\n"
                                              "<Location /admin>\n  Order allow,deny\n"
                                              "  Allow from 127.0.0.1\n</Location>\n"
                                              "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                              "  </Limit>\n</Policy>\n");
    klgtest::writeFile(d + "/cups-files.conf",
                       "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nCacheDir " + d +
                           "/cache\nStateDir " + d + "/state\nTempDir " + d + "/tmp\nErrorLog " + d +
                           "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
                           "/log/page_log\n");
    // cupsd runs with -f, in the foreground, so this process id is the server's own, and the
    // destructor can signal and await it.
    pid = ::fork();
    if (pid == 0) {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setpgid(0, 0);
      // An exec call returns only when it fails. cupsd is thus tried on the path first, then in
      // /usr/sbin, and the child ends with 127 if neither works.
      std::string conf = d + "/cupsd.conf", files = d + "/cups-files.conf";
      ::execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
               static_cast<char*>(nullptr));
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Asks for up to 60 rounds of 50 ms, about 3 seconds plus the time of the lpstat calls, until
    // the server answers.
    for (int i = 0; i < 60 && pid > 0 && !running; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      running = std::system(("lpstat -h " + host() + " -r >/dev/null 2>&1").c_str()) == 0;
    }
  }
  ~PrintServer() {
    // Without this return a pid of -1 would make kill signal every process the user may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status;
    for (int i = 0; i < 60 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // 0 means the server still runs after the wait. If the loop has already reaped it, this call
    // returns -1 and no signal goes to a process id that is no longer ours.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port); }
  // Whether a job's control file in the spool names the title (the
  // server writes it soon after the job, within two seconds here).
  bool jobTitled(const std::string& title) const {
    for (int i = 0; i < 40; ++i) {
      for (const auto& e : std::filesystem::directory_iterator(dir.path + "/spool"))
        if (e.path().filename().string()[0] == 'c' &&
            readFile(e.path().string()).find(title) != std::string::npos)
          return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  TempDir dir;
  int port = 0;
  pid_t pid = -1;
  bool running = false;
};

TEST(Cups, AListingThroughLpAndAsPdfArrivesWholeWithItsTitle) {
  if (!installed("cupsd") || !installed("lp") || !installed("lpadmin"))
    GTEST_SKIP() << "the CUPS server and client (Debian cups, cups-client) are not installed";
  Listener printer;
  ASSERT_GE(printer.fd, 0);
  PrintServer server;
  if (!server.running) GTEST_SKIP() << "cupsd could not be started here";
  ASSERT_EQ(std::system(("lpadmin -h " + server.host() + " -p klgraw -E -v socket://127.0.0.1:" +
                         std::to_string(printer.port) + " -m raw >/dev/null 2>&1")
                            .c_str()),
            0);
  // The commands the printing guide gives, against a server of our own.
  const std::string lp = "lp -h " + server.host() + " -d klgraw -t \"$KLG_JOB_TITLE\"";
  const std::string rawLp = "lp -h " + server.host() + " -d klgraw -o raw -t \"$KLG_JOB_TITLE\"";
  const std::string keys = "3<Enter>" "11<Enter>2<Enter><Enter>" "<Esc><Esc>";

  Install inst;
  smallFormat(inst);
  RunOptions options;
  options.lpt1 = "|" + rawLp;
  auto run = runModule(inst.dir.path, keys + "<Snap>", options);
  for (const Frame& f : run.frames) EXPECT_FALSE(listingtest::frameHas(f, "PRINTER"));
  std::vector<std::string> jobs = printer.awaitJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  // The printer is left as the job found it: the reset codes end the job.
  EXPECT_EQ(jobs[0], smallListing({{1, "Frederick"}, {2, "Martha"}}) + kReset);
  EXPECT_TRUE(server.jobTitled("SAMPLE PED listing 12-22-2026"));

  if (!pdftest::havePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  options.lpt1 = "pdf:|" + lp;
  runModule(inst.dir.path, "4<Enter>" "11<Enter>1<Enter><Enter>" "<Esc><Esc>", options);
  jobs = printer.awaitJobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  klgtest::writeFile(inst.file("arrived.pdf"), jobs[1]);
  EXPECT_EQ(pdftest::pageCount(inst.file("arrived.pdf")), 1);
  EXPECT_NE(pdftest::commandOutput("pdftotext '" + inst.file("arrived.pdf") + "' -").find("Information from SAMPLE Database"),
            std::string::npos);
  EXPECT_TRUE(server.jobTitled("SAMPLE GRP listing 12-22-2026"));
}

}  // namespace
