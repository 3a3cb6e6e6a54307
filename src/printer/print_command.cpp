#include "printer/print_command.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/errors.h"

namespace klg {
namespace {

bool isShellBuiltin(const std::string& word) {
  // Words the shell handles itself, reserved words included: a PATH search for them could refuse a
  // command that works.
  static const char* const kBuiltins[] = {
      ":", ".", "[", "!", "{", "alias", "break", "case", "cd", "command", "continue", "echo",
      "eval", "exec", "exit", "export", "false", "for", "getopts", "hash", "if", "kill",
      "local", "printf", "pwd", "read", "readonly", "return", "set", "shift", "test", "times",
      "trap", "true", "type", "ulimit", "umask", "unset", "until", "wait", "while"};
  return std::find(std::begin(kBuiltins), std::end(kBuiltins), word) != std::end(kBuiltins);
}

bool isAssignment(const std::string& word) {
  size_t eq = word.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  for (size_t i = 0; i < eq; ++i) {
    char c = word[i];
    bool ok = c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (i > 0 && c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// The program a command line starts, as far as it can be told without the
// shell: its first word after any NAME=value words. Empty when only the
// shell can tell (quotes, expansions, a leading redirection or group).
std::string firstProgram(const std::string& command) {
  size_t i = 0;
  for (;;) {
    while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
    size_t end = command.find_first_of(" \t;|&<>()\n", i);
    std::string word = command.substr(i, end == std::string::npos ? std::string::npos : end - i);
    // Tested before the assignment check, so a quoted value such as A="x y" ends the search here
    // instead of being split at its blank.
    if (word.find_first_of("'\"\\$`*?[~{}") != std::string::npos) return "";
    if (!isAssignment(word)) return word;
    if (end == std::string::npos) return "";
    // "A=1 lp -s" goes round again and yields "lp"; "A=1; lp" stops at the semicolon with an empty
    // word, which leaves the verdict to the shell.
    i = end;
  }
}

int executableCode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kErrFileNotFound;
  return ::access(path.c_str(), X_OK) == 0 ? 0 : kErrPermissionDenied;
}

void tell(std::string* reason, const std::string& text) {
  if (reason != nullptr) *reason = messageLine(text);
}

uint8_t cp437Of(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7f) return static_cast<uint8_t>(cp);
  uint8_t high = unicodeToCp437High(cp);
  return high != 0 ? high : '?';
}

// UTF-8 text as CP437 screen bytes; control characters become blanks.
std::string screenText(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<uint8_t>(utf8[i]);
    // Number of continuation bytes the lead byte announces; -1 marks a stray continuation byte,
    // shown as one '?'. For C3 A9, extra is 1 and cp goes from 3 to (3 << 6) | 0x29 = 0xE9.
    int extra = b < 0x80 ? 0 : b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : -1;
    char32_t cp = extra == 3 ? b & 0x07u : extra == 2 ? b & 0x0fu : extra == 1 ? b & 0x1fu : b;
    size_t len = 1;
    for (int k = 0; k < extra && i + len < utf8.size(); ++k, ++len)
      cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + len]) & 0x3fu);
    i += len;
    if (extra < 0) out += '?';
    else if (cp < 0x20 || cp == 0x7f) out += ' ';
    else out += static_cast<char>(cp437Of(cp));
  }
  return out;
}

}  // namespace

// A command that cannot start is a fault of opening the printer, not of a
// later write.
int commandStartCode(const std::string& command, std::string* reason) {
  std::string program = firstProgram(command);
  if (program.empty() || isShellBuiltin(program)) return 0;
  if (program.find('/') != std::string::npos) {
    int code = executableCode(program);
    if (code == kErrFileNotFound) tell(reason, program + ": not found");
    if (code == kErrPermissionDenied) tell(reason, program + ": Permission denied");
    return code;
  }
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  int code = kErrFileNotFound;
  std::string refused;  // the first one found that may not be run
  size_t from = 0;
  for (;;) {
    size_t colon = path.find(':', from);
    std::string dir = path.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    // An empty PATH entry means the current directory: in "/bin::/usr/bin" the second entry gives
    // "./lp" for lp.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    int found = executableCode(candidate);
    if (found == 0) return 0;
    // The search goes on after a refusal, because a later directory may hold a runnable file; only
    // the first refusal is reported.
    if (found == kErrPermissionDenied && refused.empty()) {
      code = found;
      refused = candidate;
    }
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  tell(reason, refused.empty() ? program + ": not found on PATH" : refused + ": Permission denied");
  return code;
}

// The shell that runs the line tells a program's end by a signal as 128
// and the signal's number.
int endingSignal(int status) {
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  int exit = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  return exit > 128 && exit - 128 < NSIG ? exit - 128 : 0;
}

std::string commandEnding(const std::string& command, int status, bool unread) {
  std::string program = firstProgram(command);
  bool simple = command.find_first_of(";|&\n()`") == std::string::npos;
  std::string name = simple && !program.empty() ? program : "print command";
  int signal = endingSignal(status);
  int exit = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  if (signal != 0) return messageLine(name + ": killed by signal " + std::to_string(signal));
  if (exit != 0) return messageLine(name + ": exit status " + std::to_string(exit));
  return unread ? "ended before reading its job" : "";
}

std::string messageLine(const std::string& utf8) {
  // Cut after conversion, when each character is one byte, so no character is split.
  return screenText(utf8).substr(0, kFailureColumns);
}

std::string lastErrorLine(int fd) {
  off_t size = ::lseek(fd, 0, SEEK_END);
  if (size <= 0) return "";
  // Reads at most the last 4096 bytes: a size of 5000 starts at 904.
  off_t from = std::max<off_t>(0, size - 4096);
  std::string tail(static_cast<size_t>(size - from), '\0');
  ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
  if (n <= 0) return "";
  tail.resize(static_cast<size_t>(n));
  // Trailing line ends and blanks go first, otherwise the text after the last newline would be
  // empty.
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
    tail.pop_back();
  size_t nl = tail.find_last_of('\n');
  return messageLine(nl == std::string::npos ? tail : tail.substr(nl + 1));
}

}  // namespace klg
