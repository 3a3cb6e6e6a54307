// klgspcft: the Special Features module.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/module.h"
#include "platform/clock.h"
#include "platform/screen/keyscript.h"
#include "platform/programstart.h"
#include "platform/screen/scripted.h"
#include "platform/settings.h"
#include "platform/terminal/terminal.h"

namespace {

#ifndef KLG_VERSION
#define KLG_VERSION "unknown"
#endif

constexpr char kUsage[] = "usage: klgspcft [--keys FILE|-] [--screen-log FILE] [--help] [--version]\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Passes on the 2 from usage, so main can return the result directly as the exit status.
int refuse(const char* what, const char* arg) {
  std::fprintf(stderr, "klgspcft: %s: %s\n", what, arg);
  return usage();
}

int help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "The Special Features module of the Kinship Ledger genealogy system. It runs in\n"
      "the folder of an installation (the one with PROGINFO.KLG) on the terminal.\n"
      "\n"
      "  --keys FILE        read the keys from FILE (- for standard input) instead of\n"
      "                     the keyboard; nothing is drawn on the terminal\n"
      "  --screen-log FILE  append a screen frame at every <Snap> of the key script\n"
      "                     and at the end of the run\n"
      "  --help             show this text\n"
      "  --version          show the version\n"
      "\n"
      "Settings come from the environment (KLG_DATE, KLG_DRIVE_A..Z, KLG_LPT1,\n"
      "KLG_LPT2, KLG_PAPER, ESCDELAY); see klgspcft(1). The pdf: printers need\n"
      "klgpdf in this program's folder; see klgpdf(1). Leave with Esc on the main\n"
      "menu, then Enter; Ctrl+C stops at once.\n",
      stdout);
  return 0;
}

// Plain reads, no streams: the C++ streams would build their locales at
// every start of the module. Not inlined, so that its buffer is no part of
// the frame under which the whole run goes on (fewer stack pages touched).
[[gnu::noinline]] bool readAll(const std::string& path, std::string& text) {
  int fd = STDIN_FILENO;
  if (path != "-") {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A folder opens like a file and reads as nothing; it is no key script.
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      return false;
    }
  }
  char buf[8192];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      ok = n == 0;
      break;
    }
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return ok;
}

// The date every screen, heading and stamp check uses: ten characters.
bool validDate(const std::string& d) {
  // The length test stands first so that the fixed indexes here and below stay inside the string.
  if (d.size() != 10 || d[2] != '-' || d[5] != '-') return false;
  for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
    if (d[i] < '0' || d[i] > '9') return false;
  // Two digits make a number by place value: "12" gives 1 * 10 + 2 = 12. The digit test above must
  // come first, or other characters would give meaningless values.
  int month = (d[0] - '0') * 10 + (d[1] - '0');
  int day = (d[3] - '0') * 10 + (d[4] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

// Reads the options, fills the Platform and hands it to runModule, whose status becomes the exit
// status. Whatever is refused before the run ends with 2, and nothing has touched the console by
// then except a failed attempt to make the terminal backend.
int main(int argc, char** argv) {
  std::string keysPath, logPath;
  bool scripted = false;
  for (int i = 1; i < argc; ++i) {
    bool hasValue = i + 1 < argc;
    // Help and version end the program as soon as they are met, so arguments after them are not
    // looked at, while a bad argument before them is still refused.
    if (std::strcmp(argv[i], "--help") == 0) {
      return help();
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("klgspcft %s\n", KLG_VERSION);
      return 0;
    } else if (std::strcmp(argv[i], "--keys") == 0 || std::strcmp(argv[i], "--screen-log") == 0) {
      if (!hasValue) return refuse("option needs a file", argv[i]);
      // The third character tells the two options apart: 'k' in --keys, 's' in --screen-log.
      // Another option added to this branch needs a different test. The ++i consumes the value, so
      // a lone "-" after --keys is taken as standard input and not as an unknown option.
      if (argv[i][2] == 'k') {
        keysPath = argv[++i];
        scripted = true;
      } else {
        logPath = argv[++i];
      }
    } else if (argv[i][0] == '-') {
      return refuse("unknown option", argv[i]);
    } else {
      return refuse("unexpected argument", argv[i]);
    }
  }
  // Without this, writing to a pipe whose reader has gone would kill the process; ignored, the
  // write returns an error that can be handled.
  std::signal(SIGPIPE, SIG_IGN);
  klg::installSignalHandling();

  klg::Platform platform;
  platform.settings = klg::settingsFromEnvironment();
  // An empty date is passed on to makeSystemClock unchecked; one that is set must have the
  // ten-character form, which the banner and the stamp check build on.
  if (!platform.settings.date.empty() && !validDate(platform.settings.date)) {
    std::fprintf(stderr, "klgspcft: KLG_DATE must be MM-DD-YYYY: %s\n",
                 platform.settings.date.c_str());
    return 2;
  }
  platform.clock = klg::makeSystemClock(platform.settings.date);
  platform.starter = klg::makeExecStarter();
  if (scripted) {
    std::string text, error;
    if (!readAll(keysPath, text)) {
      std::fprintf(stderr, "klgspcft: cannot read key script %s\n", keysPath.c_str());
      return 2;
    }
    std::vector<klg::ScriptItem> items;
    if (!klg::parseKeyScript(text, items, error)) {
      std::fprintf(stderr, "klgspcft: key script %s: %s\n", keysPath.c_str(), error.c_str());
      return 2;
    }
    // A run whose frames would be lost is refused before it starts.
    if (!logPath.empty()) {
      // Append mode creates a missing log and keeps the frames already in an existing one, so this
      // trial opening loses nothing.
      std::FILE* log = std::fopen(logPath.c_str(), "ab");
      if (!log) {
        std::fprintf(stderr, "klgspcft: cannot write screen log %s\n", logPath.c_str());
        return 2;
      }
      std::fclose(log);
    }
    platform.console.backend = klg::makeScriptedBackend(std::move(items), logPath);
  } else {
    std::string error;
    platform.console.backend = klg::makeTerminalBackend(&error);
    // A null backend means the terminal could not be set up; the reason is in error, and the run
    // must not start because runModule uses the backend without a test.
    if (!platform.console.backend) {
      std::fprintf(stderr, "klgspcft: %s\n", error.c_str());
      return 2;
    }
  }
  klg::RunResult result = klg::runModule(platform);
  return result.status;
}
