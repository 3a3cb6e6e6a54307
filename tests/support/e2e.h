// Running the module in-process through the scripted console on
// installations made in temporary folders.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <memory>

#include "app/module.h"

namespace klgtest {

inline constexpr const char* kTestDate = "12-22-2026";

// One frame of the screen log.
struct Frame {
  int row = 0, col = 0;
  long beeps = 0;
  std::vector<std::string> lines;  // 25 rows as UTF-8
  const std::string& row_(int r) const { return lines[static_cast<size_t>(r - 1)]; }
};

// A temporary folder, removed when the test ends.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// A tmpfs of `size` ("8k") mounted at `where` for the test (the tests run
// as root), read-only when asked; `mounted` false where it cannot be.
struct SmallDisk {
  SmallDisk(const std::string& where, const char* size, bool readOnly = false);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  std::string path;
  bool mounted = false;
};

// Settings whose working folder is the folder: DOS names without a drive
// resolve there.
klg::Settings settingsIn(const TempDir& dir);

// A sample installation in a temporary folder, stamped for kTestDate.
struct Install {
  explicit Install(int persons = 0, bool stamp = true);
  TempDir dir;
  std::string file(const std::string& name) const { return dir.file(name); }
  // Line n (from 1) of a text file of the installation.
  std::string line(const std::string& name, int n) const;
  void setLine(const std::string& name, int n, const std::string& text) const;
};

struct RunOutcome {
  klg::RunResult result;
  std::vector<Frame> frames;
  // The screen each time the module showed it without waiting for a key
  // (before a pause): status lines and messages that a pause keeps up.
  std::vector<Frame> shown;
  const Frame& last() const { return frames.back(); }
};

struct RunOptions {
  std::string date = kTestDate;
  std::map<char, std::string> drives;
  std::string lpt1, lpt2;
  // Called before the n-th key (from 1) that the module waits for is handed over.
  std::function<void(int)> beforeKey;
  // The same, with the screen the module waits on.
  std::function<void(const Frame&)> atWait;
};

// Runs the module in `dir` with the key script; frames come from the screen log.
RunOutcome runModule(const std::string& dir, const std::string& keys,
                     const RunOptions& options = {});

// The module program itself, as a user runs it; returns its exit status.
// `program` is another copy of it, for runs that need it elsewhere.
int runProgram(const std::string& dir, const std::string& keys, std::vector<Frame>* frames,
               const std::map<std::string, std::string>& env = {},
               const std::string& program = KLG_MODULE_PROGRAM);

// A module on a scripted console, for calling routines directly.
struct ScriptedModule {
  explicit ScriptedModule(const std::string& keys, const std::string& dir = "");
  ~ScriptedModule();
  TempDir temp;
  klg::Platform platform;
  std::unique_ptr<klg::Module> module;
  std::string logPath;
  klg::Module& m() { return *module; }
  // The frames logged so far.
  std::vector<Frame> frames() const;
};

// A module on a scripted console in an installation, started up as far as
// the main menu, for calling a feature's routines directly.
struct StartedModule {
  StartedModule(const Install& inst, const std::string& keys, const RunOptions& options = {});
  ~StartedModule();
  StartedModule(const StartedModule&) = delete;
  StartedModule& operator=(const StartedModule&) = delete;
  // Runs a routine until it returns or the keys run out.
  void run(const std::function<void(klg::Module&)>& routine);
  klg::Platform platform;
  std::unique_ptr<klg::Module> m;
};

std::vector<Frame> parseScreenLog(const std::string& text);
// Every regular file of a folder (names without a leading dot) with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
// A text of 80 columns: the text padded with blanks.
std::string row80(const std::string& text);
// The date stamp of line 100 for a date.
std::string stampFor(const std::string& date);
// The processes of process group `group` still running (zombies not
// counted: they are gone, only not yet waited for by whoever adopted them).
int livingInGroup(int group);
// Puts an executable stand-in for a module program into dir; it writes its
// name into STARTED.TXT when it runs.
void addStandIn(const std::string& dir, const std::string& program);

}  // namespace klgtest
