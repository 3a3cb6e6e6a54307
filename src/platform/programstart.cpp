#include "platform/programstart.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/errors.h"
#include "platform/files/files.h"

namespace klg {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// For the name "MENU", the entries "menu" and "Menu.exe" match; "menu2", "menu." and "menu.tar.gz"
// do not, as exactly one non-empty extension is allowed.
bool nameMatches(const char* entry, const std::string& name) {
  size_t n = name.size();
  if (::strncasecmp(entry, name.c_str(), n) != 0) return false;
  const char* rest = entry + n;
  if (*rest == '\0') return true;
  if (*rest != '.') return false;
  for (const char* p = rest + 1; *p; ++p)
    if (*p == '.') return false;
  return rest[1] != '\0';
}

// Finds the program and hands the terminal back; then `replace` takes over.
template <typename Replace>
int startFound(const Settings& settings, Console& console, const std::string& prefix,
               const std::string& name, Replace replace) {
  std::string path = findProgram(settings, prefix, name);
  if (path.empty()) return kErrFileNotFound;
  console.backend->finish(console.screen);
  return replace(path);
}

class ExecStarter final : public ProgramStarter {
 public:
  int start(const Settings& settings, Console& console, const std::string& prefix,
            const std::string& name) override {
    return startFound(settings, console, prefix, name, [&](const std::string& path) {
      char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
      ::execv(path.c_str(), argv);
      // Whatever stopped the start, the caller's recovery knows only
      // "file not found" for a module program that cannot be started.
      console.backend->resume(console.screen);
      // execv returns only on failure, so the terminal has been taken back by the time the caller
      // sees this code.
      return kErrFileNotFound;
    });
  }
};

class RecordingStarter final : public ProgramStarter {
 public:
  int start(const Settings& settings, Console& console, const std::string& prefix,
            const std::string& name) override {
    return startFound(settings, console, prefix, name,
                      [&](const std::string& path) -> int { throw ProgramStarted{name, path}; });
  }
};

}  // namespace

std::string findProgram(const Settings& settings, const std::string& prefix,
                        const std::string& name) {
  std::string dir = prefix.empty() ? settings.workDir : hostPath(settings, prefix);
  // The name as written, where it names a program, is taken as a file's
  // name is (openHostFile), without listing the folder; only where it does
  // not is the folder searched for the name in another case.
  std::string literal = dir + "/" + name;
  if (isExecutableFile(literal)) return literal;
  FolderEntries folder(dir);
  if (!folder.opened()) return "";
  std::string exact, withExtension;
  while (const char* entry = folder.next()) {
    if (!nameMatches(entry, name)) continue;
    std::string candidate = dir + "/" + entry;
    if (!isExecutableFile(candidate)) continue;
    if (std::strlen(entry) == name.size()) {
      exact = candidate;
    } else if (withExtension.empty() || candidate < withExtension) {
      withExtension = candidate;
    }
  }
  return exact.empty() ? withExtension : exact;
}

std::unique_ptr<ProgramStarter> makeExecStarter() { return std::make_unique<ExecStarter>(); }
std::unique_ptr<ProgramStarter> makeRecordingStarter() {
  return std::make_unique<RecordingStarter>();
}

}  // namespace klg
