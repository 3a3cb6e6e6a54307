#include "support/e2e.h"

#include <sys/mount.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/startup.h"
#include "drivers/formats.h"
#include "platform/clock.h"
#include "platform/screen/keyscript.h"
#include "platform/programstart.h"
#include "platform/screen/scripted.h"

namespace klgtest {
namespace {
// The module's own main ignores SIGPIPE, so that a print command that ends
// before taking its job is a failed write, not the end of the module; so do
// the tests that run it in their process.
const bool kPipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}  // namespace

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "klgtest-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer that ends
  // in a zero byte, not the string itself.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken rights away from the folder; without them its entries could not be
  // deleted. Failures go into ec, since throwing from a destructor would end the test program.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

klg::Settings settingsIn(const TempDir& dir) {
  klg::Settings s;
  s.workDir = dir.path;
  return s;
}

// A file that cannot be opened gives an empty string, the same as an empty file. Tests that must
// tell the two apart ask exists() as well.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool exists(const std::string& path) { return fs::exists(path); }

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // The dot test also keeps the harness's own .screen.log, .keys and .program.log out of the
    // comparison.
    if (name[0] != '.' && entry.is_regular_file()) files[name] = readFile(entry.path().string());
  }
  return files;
}

std::string row80(const std::string& text) {
  // resize also cuts: a text longer than 80 bytes loses its end.
  std::string t = text;
  t.resize(80, ' ');
  return t;
}

std::string stampFor(const std::string& date) {
  // The stamp is a blank and the sum of the character codes. For "12-22-2026" the digits give 401
  // and the two dashes 90, so the result is " 491".
  long sum = 0;
  for (unsigned char c : date) sum += c;
  return " " + std::to_string(sum);
}

namespace {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF pair is dropped and the LF ends the line, while a CR alone ends a line
    // too: "a\r\nb\rc" gives a, b and c.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += text[i];
    }
  }
  // A last line without a line end still counts; a text that ends in a line end gets no extra
  // empty line.
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

std::string joinCrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

int runCommand(const std::string& command) {
  int status = std::system(command.c_str());
  // -1 stands for a shell that was killed by a signal or could not be started, so it never equals
  // an exit status, which is 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Install::Install(int persons, bool stamp) {
  std::string cmd = std::string(KLG_SAMPLE_TOOL) + " '" + dir.path + "'";
  // With persons 0 the option is left out and the sample tool decides the number itself.
  if (persons > 0) cmd += " --persons " + std::to_string(persons);
  cmd += " >/dev/null";
  if (runCommand(cmd) != 0) throw std::runtime_error("sample maker failed");
  // The stamp must match the date that RunOptions and runProgram hand to the module, which is
  // kTestDate by default.
  if (stamp) setLine("PROGINFO.KLG", 100, stampFor(kTestDate));
}

std::string Install::line(const std::string& name, int n) const {
  auto lines = splitLines(readFile(file(name)));
  // A line past the end reads as an empty string, like a line that is there but empty.
  return n <= static_cast<int>(lines.size()) ? lines[static_cast<size_t>(n - 1)] : "";
}

void Install::setLine(const std::string& name, int n, const std::string& text) const {
  auto lines = splitLines(readFile(file(name)));
  // A short file is filled up with empty lines to reach line n. The whole file is then written
  // again, with CR LF after each line whatever it had before.
  if (static_cast<int>(lines.size()) < n) lines.resize(static_cast<size_t>(n));
  lines[static_cast<size_t>(n - 1)] = text;
  writeFile(file(name), joinCrLf(lines));
}

std::vector<Frame> parseScreenLog(const std::string& text) {
  std::vector<Frame> frames;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("--- screen ", 0) != 0) continue;
    Frame f;
    int n = 0;
    // The frame number is read only to get past it; frames are known by their order in the log.
    std::sscanf(line.c_str(), "--- screen %d cursor %d,%d beeps %ld", &n, &f.row, &f.col, &f.beeps);
    // The row count is tested before getline, so the header of the next frame is not swallowed
    // after 25 rows. A log that breaks off leaves a frame with fewer rows.
    for (int r = 0; r < 25 && std::getline(in, line); ++r) f.lines.push_back(line);
    frames.push_back(f);
  }
  return frames;
}

namespace {

// The scripted console, also keeping a frame at every flush.
class ShowingBackend final : public klg::ConsoleBackend {
 public:
  ShowingBackend(std::unique_ptr<klg::ConsoleBackend> inner, std::vector<Frame>& shown,
                 std::function<void(int)> beforeKey, std::function<void(const Frame&)> atWait)
      : inner_(std::move(inner)), shown_(shown), beforeKey_(std::move(beforeKey)),
        atWait_(std::move(atWait)) {}
  std::optional<klg::Key> poll(const klg::Screen& s) override { return inner_->poll(s); }
  bool pollMayShow() const override { return inner_->pollMayShow(); }
  bool looksFindNothing() const override { return inner_->looksFindNothing(); }
  std::optional<klg::Key> wait(const klg::Screen& s, int ms) override {
    auto key = inner_->wait(s, ms);
    if (key && beforeKey_) beforeKey_(++keys_);
    if (key && atWait_) {
      std::string text;
      klg::appendScreenFrame(text, s, 1);
      atWait_(parseScreenLog(text).front());
    }
    return key;
  }
  void flush(const klg::Screen& s) override {
    std::string text;
    klg::appendScreenFrame(text, s, static_cast<int>(shown_.size()) + 1);
    shown_.push_back(parseScreenLog(text).front());
  }
  bool realTime() const override { return false; }
  void finish(const klg::Screen& s) override { inner_->finish(s); }

 private:
  std::unique_ptr<klg::ConsoleBackend> inner_;
  // Refers to the vector in the caller's RunOutcome, which therefore has to outlive this backend.
  std::vector<Frame>& shown_;
  std::function<void(int)> beforeKey_;
  std::function<void(const Frame&)> atWait_;
  int keys_ = 0;
};

}  // namespace

namespace {

std::vector<klg::ScriptItem> parseKeys(const std::string& keys) {
  std::vector<klg::ScriptItem> items;
  std::string error;
  // A script that does not parse stops the test with the parser's message, before any key reaches
  // the module.
  if (!klg::parseKeyScript(keys, items, error)) throw std::runtime_error(error);
  return items;
}

// Everything but the console: the folder, date, drives, printers and a
// starter that records the program instead of starting it.
void setUpPlatform(klg::Platform& platform, const std::string& dir, const RunOptions& options) {
  platform.settings.workDir = dir;
  platform.settings.date = options.date;
  // Drives are indexed from A, so 'B' goes to slot 1; the letter has to be a capital.
  for (const auto& [drive, folder] : options.drives) platform.settings.drives[drive - 'A'] = folder;
  // Without a file of its own, a printer writes into the installation folder, where tests look for
  // LPT1.PRN.
  platform.settings.lpt1 = options.lpt1.empty() ? dir + "/LPT1.PRN" : options.lpt1;
  platform.settings.lpt2 = options.lpt2.empty() ? dir + "/LPT2.PRN" : options.lpt2;
  platform.clock = klg::makeSystemClock(options.date);
  platform.starter = klg::makeRecordingStarter();
}

}  // namespace

RunOutcome runModule(const std::string& dir, const std::string& keys, const RunOptions& options) {
  klg::Platform platform;
  setUpPlatform(platform, dir, options);
  std::vector<klg::ScriptItem> items = parseKeys(keys);
  std::string logPath = dir + "/.screen.log";
  ::unlink(logPath.c_str());
  RunOutcome outcome;
  platform.console.backend = std::make_unique<ShowingBackend>(
      klg::makeScriptedBackend(std::move(items), logPath), outcome.shown, options.beforeKey,
      options.atWait);
  outcome.result = klg::runModule(platform);
  // The backend holds a reference to outcome.shown, and platform was declared first and so would
  // outlive outcome. Dropping the backend here ends that reference before outcome is returned.
  platform.console.backend.reset();
  outcome.frames = parseScreenLog(readFile(logPath));
  ::unlink(logPath.c_str());
  return outcome;
}

int runProgram(const std::string& dir, const std::string& keys, std::vector<Frame>* frames,
               const std::map<std::string, std::string>& env, const std::string& program) {
  std::string keysPath = dir + "/.keys";
  std::string logPath = dir + "/.program.log";
  writeFile(keysPath, keys);
  ::unlink(logPath.c_str());
  std::string cmd = "cd '" + dir + "' && env KLG_DATE=" + kTestDate;
  // These come after KLG_DATE on the env command line, and the later assignment wins, so a test
  // can replace the date.
  for (const auto& [k, v] : env) cmd += " " + k + "='" + v + "'";
  cmd += " '" + program + "' --keys .keys --screen-log .program.log" +
         " </dev/null >/dev/null 2>&1";
  int status = runCommand(cmd);
  // Callers that need just the exit status pass a null pointer.
  if (frames) *frames = parseScreenLog(readFile(logPath));
  return status;
}

int livingInGroup(int group) {
  int living = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream in(e.path() / "stat");
    std::string stat;
    // A process may end during the walk, and not every entry of /proc is a process; where no line
    // can be read, the entry is passed over.
    if (!std::getline(in, stat)) continue;
    // The command name stands in parentheses and may itself hold blanks and parentheses, so the
    // fields are counted from the last one: in "12 (a b) c) S 1 7" the state S starts two
    // characters after it.
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    long parent = 0, pgrp = 0;
    fields >> state >> parent >> pgrp;
    if (pgrp == group && state != 'Z') ++living;
  }
  return living;
}

SmallDisk::SmallDisk(const std::string& where, const char* size, bool readOnly) : path(where) {
  std::filesystem::create_directories(path);
  // A failed mount is only noted in mounted, so the test can decide what to do where mounting is
  // not allowed.
  mounted = ::mount("tmpfs", path.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0,
                    (std::string("size=") + size).c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted) ::umount(path.c_str());
}

void addStandIn(const std::string& dir, const std::string& program) {
  std::string path = dir + "/" + program;
  writeFile(path, "#!/bin/sh\necho " + program + " >> STARTED.TXT\n");
  ::chmod(path.c_str(), 0755);
}

}  // namespace klgtest

namespace klgtest {

ScriptedModule::ScriptedModule(const std::string& keys, const std::string& dir) {
  setUpPlatform(platform, dir.empty() ? temp.path : dir, {});
  // The log stays in the object's own temporary folder even when the module works in another dir,
  // so it does not turn up among that folder's files.
  logPath = temp.file(".screen.log");
  platform.console.backend = klg::makeScriptedBackend(parseKeys(keys), logPath);
  module = std::make_unique<klg::Module>(platform);
}

ScriptedModule::~ScriptedModule() {
  // The module was built on platform, so it goes before the console that platform holds.
  module.reset();
  platform.console.backend.reset();
}

std::vector<Frame> ScriptedModule::frames() const { return parseScreenLog(readFile(logPath)); }

StartedModule::StartedModule(const Install& inst, const std::string& keys, const RunOptions& options) {
  setUpPlatform(platform, inst.dir.path, options);
  platform.console.backend = klg::makeScriptedBackend(parseKeys(keys), "");
  m = std::make_unique<klg::Module>(platform);
  // Start-up must have succeeded before the starting format is chosen; a failure throws, so a test
  // never gets a half-started module.
  if (!klg::startUp(*m)) throw std::runtime_error("start-up failed");
  klg::chooseStartingFormat(*m);
}

StartedModule::~StartedModule() {
  m.reset();
  platform.console.backend.reset();
}

// When the keys run out, the scripted console ends the routine with ScriptEnded wherever it was
// waiting, and the test then examines the state it left. Other exceptions pass through to the
// test.
void StartedModule::run(const std::function<void(klg::Module&)>& routine) {
  try {
    routine(*m);
  } catch (const klg::ScriptEnded&) {
  }
}

}  // namespace klgtest
