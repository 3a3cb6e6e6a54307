// The helpers every fuzz harness shares, and the list of the harnesses a
// program holds.
#include "shared.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/startup.h"
#include "db/records.h"
#include "platform/clock.h"
#include "platform/files/files.h"
#include "platform/screen/scripted.h"
#include "printer/devices.h"

#ifndef KLG_FUZZ_SAMPLE_TOOL
#error "KLG_FUZZ_SAMPLE_TOOL must name the sample-installation maker"
#endif

namespace klgfuzz {

namespace {

// The settings, the clock and the stamp in PROGINFO.KLG all take this one string. Changing it
// changes all three together.
constexpr const char* kDate = "12-22-2026";

// The list is built on the first call. Registration objects in other files run before main in an
// order the language leaves open, so a plain global list might not exist yet when one of them adds
// to it.
std::vector<Target>& registered() {
  static std::vector<Target> list;
  return list;
}

}  // namespace

const std::vector<Target>& targets() { return registered(); }

// Stores the pointer, not a copy of the text, so the name has to outlive the list; a string
// literal does.
Registration::Registration(const char* name, void (*run)(const uint8_t*, size_t)) {
  registered().push_back({name, run});
}

// ---------------------------------------------------------------------------
// Reporting

std::string shown(std::string_view bytes) {
  // Output stays printable and on one line. The quote and the backslash are written as hex too, so
  // a shown \x1a is always byte 26 and never four typed characters. Byte 161 is replaced by the
  // dots.
  std::string out = "\"";
  size_t n = 0;
  for (unsigned char c : bytes) {
    if (++n > 160) {
      out += "...";
      break;
    }
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static const char* kHex = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + "\"";
}

[[noreturn]] void fail(const std::string& what) { throw Finding(what); }

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

void expectText(const std::string& actual, const std::string& expected, const char* what,
                long index) {
  if (actual == expected) return;
  // A negative index means the value has no position; otherwise it follows the label, as in "PED
  // number of entry 3".
  std::string where = index >= 0 ? std::string(what) + " " + std::to_string(index) : what;
  fail(where + ": got " + shown(actual) + ", expected " + shown(expected));
}

void expectNumber(long actual, long expected, const char* what, long index) {
  if (actual == expected) return;
  std::string where = index >= 0 ? std::string(what) + " " + std::to_string(index) : what;
  fail(where + ": got " + std::to_string(actual) + ", expected " + std::to_string(expected));
}

// ---------------------------------------------------------------------------
// Files and the installation every module harness starts from

std::string readBytes(const std::string& path) {
  // A missing or unreadable file gives an empty string, the same as an empty file. Callers that
  // care about the difference must test for existence themselves.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// "A", CR LF, LF, "B" gives three lines: "A", an empty one and "B". "A" with CR LF gives just one,
// because nothing follows the line end.
std::vector<std::string> referenceLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string cur;
  bool inLine = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    // Text before the Ctrl+Z on the same line still counts, through the push after the loop.
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      inLine = false;
      // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    cur += c;
    inLine = true;
  }
  if (inLine) lines.push_back(cur);
  return lines;
}

std::string joinCrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

Workspace::Workspace() {
  std::string base = (fs::temp_directory_path() / "klgfuzz-XXXXXX").string();
  std::vector<char> buf(base.begin(), base.end());
  // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
  // terminator.
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  root = buf.data();
  std::string sample = root + "/sample";
  std::string cmd = std::string("'") + KLG_FUZZ_SAMPLE_TOOL + "' '" + sample + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("sample maker failed: " + cmd);
  for (const auto& e : fs::directory_iterator(sample))
    if (e.is_regular_file()) install[e.path().filename().string()] = readBytes(e.path().string());
  // Stamped for the fixed date, as the Modules Menu module would.
  long sum = 0;
  // The stamp is the sum of the character codes of the date: 49+50+45+50+50+45+50+48+50+54 = 491,
  // stored as " 491".
  for (unsigned char c : std::string(kDate)) sum += c;
  std::vector<std::string> pi = referenceLines(install.at("PROGINFO.KLG"));
  // Exactly 120 lines, padded with empty ones, so that index 99, the 100th line, exists. The
  // stamped text replaces the copy in memory, and that copy is what resetWork restores and
  // expectUnchanged compares with.
  pi.resize(120);
  pi[99] = " " + std::to_string(sum);
  install["PROGINFO.KLG"] = joinCrLf(pi);
  work = root + "/work";
  fs::create_directories(work);
}

Workspace::~Workspace() {
  // The error code form keeps a failed removal from throwing out of a destructor.
  std::error_code ec;
  fs::remove_all(root, ec);
}

Workspace& workspace() {
  static Workspace w;
  return w;
}

// Files the last input changed are written again and files it made are
// removed; rewriting everything every time would cost more than the run.
void resetWork() {
  Workspace& w = workspace();
  std::error_code ec;
  fs::create_directories(w.work, ec);
  // Collected first and removed afterwards, since deleting entries during the walk could disturb
  // the iterator. A folder that took the name of an installed file is collected too.
  std::vector<fs::path> extra;
  for (const auto& e : fs::directory_iterator(w.work, ec))
    if (!w.install.count(e.path().filename().string()) || !e.is_regular_file()) extra.push_back(e.path());
  for (const auto& p : extra) fs::remove_all(p, ec);
  for (const auto& [name, bytes] : w.install) {
    std::string path = w.path(name);
    // The size is compared first, so a file of another length is never read.
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == bytes.size() &&
        readBytes(path) == bytes)
      continue;
    fs::remove_all(path, ec);
    writeBytes(path, bytes);
  }
}

void putFile(const std::string& name, const std::string& bytes) {
  writeBytes(workspace().path(name), bytes);
}

std::string getFile(const std::string& name) { return readBytes(workspace().path(name)); }

std::vector<int> openDescriptors() {
  std::vector<int> fds;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return fds;
  // Listing the folder opens a descriptor of its own, which is closed again before the return and
  // must not be reported.
  int own = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    int fd = std::atoi(e->d_name);
    if (fd != own) fds.push_back(fd);
  }
  ::closedir(d);
  return fds;
}

// Closes by number whatever was not open at construction. Declare the guard before the Session, so
// that it is destroyed after it and the session's own closing comes first.
DescriptorGuard::~DescriptorGuard() {
  for (int fd : openDescriptors())
    if (std::find(before.begin(), before.end(), fd) == before.end()) ::close(fd);
}

void expectUnchanged(const std::vector<std::string>& names) {
  const Workspace& w = workspace();
  for (const auto& name : names) {
    std::error_code ec;
    // Tested before the contents, because a removed file would otherwise read as an empty one and
    // be reported as changed.
    if (!fs::exists(w.path(name), ec)) fail(name + " was removed");
    if (getFile(name) != w.original(name)) fail(name + " was changed");
  }
}

// ---------------------------------------------------------------------------
// A module on the scripted console

std::vector<klg::ScriptItem> script(std::string_view text) {
  std::vector<klg::ScriptItem> items;
  std::string error;
  // A logic_error and not a Finding: the harness's own script is wrong, whatever the input was.
  if (!klg::parseKeyScript(text, items, error)) throw std::logic_error("harness key script: " + error);
  return items;
}

void preparePlatform(klg::Platform& platform, std::vector<klg::ScriptItem> keys) {
  const Workspace& w = workspace();
  platform.settings = klg::Settings{};
  platform.settings.workDir = w.work;
  platform.settings.date = kDate;
  platform.settings.lpt1 = w.path("LPT1.PRN");
  platform.settings.lpt2 = w.path("LPT2.PRN");
  platform.clock = klg::makeSystemClock(kDate);
  platform.starter = klg::makeRecordingStarter();
  platform.console.backend = klg::makeScriptedBackend(std::move(keys), "");
}

Session::Session(std::vector<klg::ScriptItem> keys) {
  // The platform has to be complete before the module is built on it, which is why the module is
  // created in the body through a pointer.
  preparePlatform(platform, std::move(keys));
  module = std::make_unique<klg::Module>(platform);
}

Session::~Session() {
  // The three closing calls need the live module, and the module refers to the platform, so the
  // backend goes last.
  klg::closeRecordFiles(*module);
  klg::recordClose(module->fmt.file);
  klg::channelClose(module->out.channel);
  module.reset();
  platform.console.backend.reset();
}

void startOnSample(klg::Module& m) {
  bool started = false;
  End end = guarded([&] { started = klg::startUp(m); });
  // Both conditions count: start-up may leave by an exception, or return normally with false.
  check(end == End::Returned && started, "start-up on the sample installation did not finish");
}

// ---------------------------------------------------------------------------
// Numbers read from text, worked out digit by digit

ReadValue referenceNumber(std::string_view text) {
  // Blanks go first, so "1 2" reads as 12 and "- 5" as -5.
  std::string t;
  for (char c : text)
    if (c != ' ' && c != '\t') t += c;
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  long long whole = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
    if (whole < 1000000000000000LL) whole = whole * 10 + (t[i] - '0');
  std::string fraction;
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) fraction += t[i];
  }
  ReadValue v;
  // The first decimal alone decides, and the sign is applied afterwards: "-2.5" becomes 3, then
  // -3.
  bool up = !fraction.empty() && fraction[0] >= '5';
  v.rounded = whole + (up ? 1 : 0);
  if (negative) v.rounded = -v.rounded;
  // Below 2^31 the sum of whole and fraction is exact to about 2.4e-7, so
  // only a fraction of .49999 and more nines may come out as a half.
  size_t nines = 0;
  while (1 + nines < fraction.size() && fraction[1 + nines] == '9') ++nines;
  // Five nines after the 4 are needed: .499999 is marked, .49999 is not.
  v.nearHalf = !fraction.empty() && fraction[0] == '4' && nines >= 5;
  return v;
}

std::string asNumberText(long v) { return v < 0 ? "-" + std::to_string(-v) : " " + std::to_string(v); }

// ---------------------------------------------------------------------------
// Record files

std::string recordOf(const std::string& file, int length, long n) {
  // Starts as all zeros, so a record cut off by the end of the file keeps its length. With length
  // 82 and a file of 100 bytes, record 2 is 18 bytes of the file and 64 zeros.
  std::string rec(static_cast<size_t>(length), '\0');
  size_t offset = static_cast<size_t>(n - 1) * static_cast<size_t>(length);
  if (offset < file.size())
    rec.replace(0, std::min(file.size() - offset, static_cast<size_t>(length)),
                file.substr(offset, static_cast<size_t>(length)));
  return rec;
}

int16_t le16(const std::string& rec, int pos) {
  // Going through uint8_t stops a byte above 127 from spreading its sign into the other half: FE
  // FF gives 0xFFFE, which is -2.
  auto lo = static_cast<uint8_t>(rec[static_cast<size_t>(pos - 1)]);
  auto hi = static_cast<uint8_t>(rec[static_cast<size_t>(pos)]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

}  // namespace klgfuzz
