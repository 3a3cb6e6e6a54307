// The fuzz harness bodies. Every expected value here is worked out from the
// input bytes by the rules of the module's files, independently of the
// routine under test; the routine's own code is never used as its oracle.
#include "targets.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "app/failure.h"
#include "app/module.h"
#include "app/startup.h"
#include "app/switching.h"
#include "console/text.h"
#include "db/records.h"
#include "db/slots.h"
#include "drivers/formats.h"
#include "printer/escp_render.h"
#include "output/output.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "printer/devices.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/terminal/keydecoder.h"
#include "platform/screen/keyscript.h"
#include "platform/programstart.h"
#include "platform/screen/scripted.h"
#include "selection/search_array.h"

#ifndef KLG_FUZZ_SAMPLE_TOOL
#error "KLG_FUZZ_SAMPLE_TOOL must name the sample-installation maker"
#endif

namespace klgfuzz {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDate = "12-22-2026";

// ---------------------------------------------------------------------------
// Reporting

std::string shown(std::string_view bytes) {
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
                long index = -1) {
  if (actual == expected) return;
  std::string where = index >= 0 ? std::string(what) + " " + std::to_string(index) : what;
  fail(where + ": got " + shown(actual) + ", expected " + shown(expected));
}

void expectNumber(long actual, long expected, const char* what, long index = -1) {
  if (actual == expected) return;
  std::string where = index >= 0 ? std::string(what) + " " + std::to_string(index) : what;
  fail(where + ": got " + std::to_string(actual) + ", expected " + std::to_string(expected));
}

// ---------------------------------------------------------------------------
// Input

struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  uint16_t word() {
    uint16_t lo = byte();
    return static_cast<uint16_t>(lo | (byte() << 8));
  }
  std::string take(size_t k) {
    k = std::min(k, n);
    std::string s(reinterpret_cast<const char*>(p), k);
    p += k;
    n -= k;
    return s;
  }
  std::string rest() { return take(n); }
};

// ---------------------------------------------------------------------------
// Files and the installation every module harness starts from

std::string readBytes(const std::string& path) {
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

// The lines of a text file as the module reads them: CR LF, LF or CR end a
// line, Ctrl+Z ends the file, and text after the last line end is a line.
std::vector<std::string> referenceLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string cur;
  bool inLine = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      inLine = false;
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

// A temporary folder for the whole process: the sample installation, made
// once by the sample maker and kept in memory, and the folder the module
// runs in, put back to that installation before every input.
struct Workspace {
  std::string root, work;
  std::map<std::string, std::string> install;

  Workspace() {
    std::string base = (fs::temp_directory_path() / "klgfuzz-XXXXXX").string();
    std::vector<char> buf(base.begin(), base.end());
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
    for (unsigned char c : std::string(kDate)) sum += c;
    std::vector<std::string> pi = referenceLines(install.at("PROGINFO.KLG"));
    pi.resize(120);
    pi[99] = " " + std::to_string(sum);
    install["PROGINFO.KLG"] = joinCrLf(pi);
    work = root + "/work";
    fs::create_directories(work);
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::string path(const std::string& name) const { return work + "/" + name; }
  const std::string& original(const std::string& name) const { return install.at(name); }
};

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
  std::vector<fs::path> extra;
  for (const auto& e : fs::directory_iterator(w.work, ec))
    if (!w.install.count(e.path().filename().string()) || !e.is_regular_file()) extra.push_back(e.path());
  for (const auto& p : extra) fs::remove_all(p, ec);
  for (const auto& [name, bytes] : w.install) {
    std::string path = w.path(name);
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

// The file descriptors a run leaves open are closed when the input is done,
// so that a long fuzzing session never runs out of them.
std::vector<int> openDescriptors() {
  std::vector<int> fds;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return fds;
  int own = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    int fd = std::atoi(e->d_name);
    if (fd != own) fds.push_back(fd);
  }
  ::closedir(d);
  return fds;
}

struct DescriptorGuard {
  std::vector<int> before = openDescriptors();
  DescriptorGuard() = default;
  DescriptorGuard(const DescriptorGuard&) = delete;
  DescriptorGuard& operator=(const DescriptorGuard&) = delete;
  ~DescriptorGuard() {
    for (int fd : openDescriptors())
      if (std::find(before.begin(), before.end(), fd) == before.end()) ::close(fd);
  }
};

// ---------------------------------------------------------------------------
// A module on the scripted console

std::vector<klg::ScriptItem> script(std::string_view text) {
  std::vector<klg::ScriptItem> items;
  std::string error;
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

struct Session {
  klg::Platform platform;
  std::unique_ptr<klg::Module> module;

  explicit Session(std::vector<klg::ScriptItem> keys) {
    preparePlatform(platform, std::move(keys));
    module = std::make_unique<klg::Module>(platform);
  }
  ~Session() {
    klg::closeRecordFiles(*module);
    klg::recordClose(module->fmt.file);
    klg::channelClose(module->out.channel);
    module.reset();
    platform.console.backend.reset();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  klg::Module& m() { return *module; }
};

// How a call into the module ended.
enum class End {
  Returned,
  MenuReentry,
  Restart,
  EndModule,
  LeaveToModulesMenu,
  ScriptEnded,
  ProgramStarted,
  ModuleEnded
};

template <class F>
End guarded(F&& f) {
  try {
    f();
    return End::Returned;
  } catch (const klg::Unwind& u) {
    switch (u.kind) {
      case klg::Unwind::Kind::MenuReentry: return End::MenuReentry;
      case klg::Unwind::Kind::Restart: return End::Restart;
      case klg::Unwind::Kind::EndModule: return End::EndModule;
      case klg::Unwind::Kind::LeaveToModulesMenu: return End::LeaveToModulesMenu;
    }
    return End::MenuReentry;
  } catch (const klg::ScriptEnded&) {
    return End::ScriptEnded;
  } catch (const klg::ProgramStarted&) {
    return End::ProgramStarted;
  } catch (const klg::ModuleEnded&) {
    return End::ModuleEnded;
  }
}

// Start-up on the sample installation; it has to reach the end of start-up.
void startOnSample(klg::Module& m) {
  bool started = false;
  End end = guarded([&] { started = klg::startUp(m); });
  check(end == End::Returned && started, "start-up on the sample installation did not finish");
}

// ---------------------------------------------------------------------------
// Numbers read from text, worked out digit by digit

struct ReadValue {
  long long rounded = 0;  // saturated far beyond the 32-bit range
  bool nearHalf = false;  // a fraction so close to .5 that binary floating point may round either way
};

// The leading decimal number of a text, blanks skipped anywhere in it,
// rounded half away from zero.
ReadValue referenceNumber(std::string_view text) {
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
  bool up = !fraction.empty() && fraction[0] >= '5';
  v.rounded = whole + (up ? 1 : 0);
  if (negative) v.rounded = -v.rounded;
  // Below 2^31 the sum of whole and fraction is exact to about 2.4e-7, so
  // only a fraction of .49999 and more nines may come out as a half.
  size_t nines = 0;
  while (1 + nines < fraction.size() && fraction[1 + nines] == '9') ++nines;
  v.nearHalf = !fraction.empty() && fraction[0] == '4' && nines >= 5;
  return v;
}

long long clampTo(long long v, long long lo, long long hi) { return v < lo ? lo : v > hi ? hi : v; }

// Numbers turned into stored text: a blank or the minus sign, then the digits.
std::string asNumberText(long v) { return v < 0 ? "-" + std::to_string(-v) : " " + std::to_string(v); }

// ---------------------------------------------------------------------------
// Record files

std::string recordOf(const std::string& file, int length, long n) {
  std::string rec(static_cast<size_t>(length), '\0');
  size_t offset = static_cast<size_t>(n - 1) * static_cast<size_t>(length);
  if (offset < file.size())
    rec.replace(0, std::min(file.size() - offset, static_cast<size_t>(length)),
                file.substr(offset, static_cast<size_t>(length)));
  return rec;
}

int16_t le16(const std::string& rec, int pos) {
  auto lo = static_cast<uint8_t>(rec[static_cast<size_t>(pos - 1)]);
  auto hi = static_cast<uint8_t>(rec[static_cast<size_t>(pos)]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

std::string cut(const std::string& rec, int pos, int len) {
  return rec.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(len));
}

using Slots = std::array<std::string, 91>;

Slots blankSlots() {
  Slots s;
  s.fill(" ");
  return s;
}

Slots pedSlots(const std::string& p) {
  Slots s = blankSlots();
  s[1] = asNumberText(le16(p, 6));
  s[2] = cut(p, 8, 1);
  s[3] = cut(p, 9, 12);
  s[4] = cut(p, 21, 10);
  s[5] = cut(p, 31, 14);
  s[6] = cut(p, 45, 10);
  s[7] = cut(p, 55, 10);
  s[8] = cut(p, 65, 10);
  s[9] = asNumberText(le16(p, 173));
  s[10] = asNumberText(le16(p, 175));
  s[11] = asNumberText(le16(p, 201));
  s[21] = cut(p, 75, 18);
  s[22] = cut(p, 93, 10);
  s[23] = cut(p, 103, 14);
  s[24] = cut(p, 117, 18);
  s[25] = cut(p, 135, 10);
  s[26] = cut(p, 145, 14);
  s[39] = cut(p, 181, 10);
  s[40] = cut(p, 191, 10);
  s[41] = asNumberText(le16(p, 203));
  s[42] = asNumberText(le16(p, 205));
  s[54] = "*";
  s[55] = asNumberText(le16(p, 177));
  s[56] = asNumberText(le16(p, 179));
  s[57] = "*";
  s[58] = asNumberText(le16(p, 207));
  s[59] = asNumberText(le16(p, 209));
  s[60] = asNumberText(le16(p, 211));
  s[61] = cut(p, 159, 14);
  s[74] = "*";
  s[85] = cut(p, 1, 1);
  s[86] = cut(p, 2, 1);
  s[87] = cut(p, 3, 3);
  s[88] = std::string(10, ' ');
  return s;
}

void ownRecordSlots(Slots& s, const std::string& r, int linkA, int linkB) {
  s[1] = asNumberText(le16(r, 6));
  s[54] = "*";
  s[55] = asNumberText(le16(r, linkA));
  s[56] = asNumberText(le16(r, linkB));
  s[57] = "*";
  s[85] = cut(r, 1, 1);
  s[86] = cut(r, 2, 1);
  s[87] = cut(r, 3, 3);
  s[88] = std::string(10, ' ');
}

Slots grpSlots(const Slots& before, const std::string& g, int type, int format, int16_t grpCount) {
  Slots s = type == 4 ? blankSlots() : before;
  for (int k = 12; k <= 20; ++k) s[k] = asNumberText(le16(g, 234 + 2 * (k - 12)));
  for (int k = 43; k <= 53; ++k) s[k] = asNumberText(le16(g, 234 + 2 * (k - 34)));
  s[27] = cut(g, 8, 10);
  s[28] = cut(g, 18, 10);
  s[29] = cut(g, 28, 18);
  s[30] = cut(g, 46, 10);
  s[31] = cut(g, 56, 14);
  s[32] = cut(g, 70, 18);
  s[33] = cut(g, 88, 10);
  s[34] = cut(g, 98, 14);
  s[35] = cut(g, 112, 10);
  s[36] = cut(g, 122, 18);
  s[37] = cut(g, 140, 10);
  s[38] = cut(g, 150, 14);
  for (int k = 62; k <= 67; ++k) s[k] = cut(g, 164 + 10 * (k - 62), 10);
  s[81] = asNumberText(le16(g, 274));
  for (int k = 82; k <= 84; ++k) {
    int16_t v = le16(g, 276 + 2 * (k - 82));
    s[k] = asNumberText(v > grpCount ? 0 : v);
  }
  if (type == 4) {
    ownRecordSlots(s, g, 230, 232);
    s[74] = "*";
    if (format == 5) {
      s[27] = cut(g, 8, 30);
      s[28] = cut(g, 38, 30);
      s[29] = cut(g, 68, 30);
      s[30] = cut(g, 98, 18);
      s[31] = cut(g, 116, 30);
      s[32] = cut(g, 146, 30);
      s[33] = cut(g, 176, 30);
      s[34] = cut(g, 206, 18);
    } else if (format == 6) {
      s[27] = cut(g, 8, 55);
      s[28] = cut(g, 63, 40);
      s[29] = cut(g, 103, 30);
      s[31] = cut(g, 133, 55);
      s[32] = cut(g, 188, 30);
      s[33] = cut(g, 218, 40);
    }
  }
  return s;
}

Slots adrSlots(const Slots& before, const std::string& a, int type) {
  Slots s = type == 5 ? blankSlots() : before;
  for (int k = 68; k <= 73; ++k) s[k] = cut(a, 142 + 14 * (k - 68), 14);
  s[74] = "*";
  for (int k = 75; k <= 78; ++k) s[k] = cut(a, 8 + 30 * (k - 75), 30);
  s[79] = cut(a, 128, 14);
  s[80] = cut(a, 230, 1);
  if (type == 5) ownRecordSlots(s, a, 226, 228);
  return s;
}

Slots slotsOf(const klg::Module& m) {
  Slots s;
  for (int k = 1; k <= 90; ++k) s[static_cast<size_t>(k)] = m.slots.slot[static_cast<size_t>(k)];
  return s;
}

bool allBlank(const Slots& s) {
  for (int k = 1; k <= 90; ++k)
    if (s[static_cast<size_t>(k)] != " ") return false;
  return true;
}

void expectSlots(const Slots& actual, const Slots& expected, const char* filler) {
  for (int k = 1; k <= 90; ++k)
    expectText(actual[static_cast<size_t>(k)], expected[static_cast<size_t>(k)], filler, k);
}

// The buffer of a file after a read, and every field of it by position.
void expectRecord(const klg::Module& m, klg::DbFile file, const std::string& expected) {
  const uint8_t* buf = klg::recordBuffer(m, file);
  int len = klg::recordLength(file);
  expectText(std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(len)), expected,
             "record buffer");
  check(klg::recordIsEmpty(buf) == (expected[0] == '\0'), "empty-record test");
  for (int pos = 1; pos < len; ++pos)
    expectNumber(klg::fieldInt16(buf, pos), le16(expected, pos), "fieldInt16 at", pos);
  for (int pos = 1; pos <= len; pos += 7)
    expectText(klg::fieldText(buf, pos, len - pos + 1), cut(expected, pos, len - pos + 1),
               "fieldText at", pos);
}

const char* kRecordNames[3] = {"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR"};
const klg::DbFile kDbFiles[3] = {klg::DbFile::Ped, klg::DbFile::Grp, klg::DbFile::Adr};

void expectUnchanged(const std::vector<std::string>& names) {
  const Workspace& w = workspace();
  for (const auto& name : names) {
    std::error_code ec;
    if (!fs::exists(w.path(name), ec)) fail(name + " was removed");
    if (getFile(name) != w.original(name)) fail(name + " was changed");
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void fuzzRecords(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint8_t sel = in.byte();
  int fuzzed = sel % 3;
  int type = 3 + (sel / 3) % 3;
  int format = 1 + in.byte() % 8;
  auto grpCount = static_cast<int16_t>(in.word());
  std::string bytes = in.rest();

  resetWork();
  putFile(kRecordNames[fuzzed], bytes);
  std::string files[3];
  for (int f = 0; f < 3; ++f) files[f] = f == fuzzed ? bytes : workspace().original(kRecordNames[f]);

  DescriptorGuard fds;
  Session s(script("<Enter><Enter><Enter>"));
  klg::Module& m = s.m();
  m.cfg.pedName = kRecordNames[0];
  m.cfg.grpName = kRecordNames[1];
  m.cfg.adrName = kRecordNames[2];
  m.cfg.grpCount = grpCount;
  m.listingType = type;
  m.fmt.current = format;

  End end = guarded([&] {
    klg::openRecordFiles(m);
    int listed = type - 3;  // the file the listing walks: PED, GRP or ADR
    int len = klg::recordLength(kDbFiles[listed]);
    long last = static_cast<long>(files[listed].size() / static_cast<size_t>(len)) + 2;
    bool slotsFilled = true;
    for (long n = 1; n <= std::min(last, 48L); ++n) {
      klg::readRecord(m, kDbFiles[listed], n);
      std::string rec = recordOf(files[listed], len, n);
      expectRecord(m, kDbFiles[listed], rec);
      klg::clearSlots(m.slots);
      if (type == 3) {
        klg::fillFromPed(m);
        Slots got = slotsOf(m);
        // The fillers may still be the empty stand-ins: then only the
        // record buffers are checked.
        if (allBlank(got)) slotsFilled = false;
        Slots want = pedSlots(rec);
        if (slotsFilled) expectSlots(got, want, "PED filler slot");
        int16_t grpLink = le16(rec, 177), adrLink = le16(rec, 179);
        if (grpLink > 0) {
          klg::readRecord(m, klg::DbFile::Grp, grpLink);
          std::string g = recordOf(files[1], klg::kGrpLength, grpLink);
          expectRecord(m, klg::DbFile::Grp, g);
          klg::fillFromGrp(m);
          want = grpSlots(want, g, 3, format, grpCount);
          if (slotsFilled) expectSlots(slotsOf(m), want, "GRP filler (PED/GRP/ADR) slot");
        }
        if (adrLink > 0) {
          klg::readRecord(m, klg::DbFile::Adr, adrLink);
          std::string a = recordOf(files[2], klg::kAdrLength, adrLink);
          expectRecord(m, klg::DbFile::Adr, a);
          klg::fillFromAdr(m);
          want = adrSlots(want, a, 3);
          if (slotsFilled) expectSlots(slotsOf(m), want, "ADR filler (PED/GRP/ADR) slot");
        }
      } else if (type == 4) {
        klg::fillFromGrp(m);
        Slots got = slotsOf(m);
        if (!allBlank(got)) expectSlots(got, grpSlots(blankSlots(), rec, 4, format, grpCount),
                                        "GRP filler (GRP only) slot");
      } else {
        klg::fillFromAdr(m);
        Slots got = slotsOf(m);
        if (!allBlank(got)) expectSlots(got, adrSlots(blankSlots(), rec, 5), "ADR filler slot");
      }
      // The fillers only read the buffers.
      expectText(std::string(reinterpret_cast<const char*>(klg::recordBuffer(m, kDbFiles[listed])),
                             static_cast<size_t>(len)),
                 rec, "record buffer after filling");
    }
    // The highest record number still reads as an empty record.
    klg::readRecord(m, kDbFiles[fuzzed], 32767);
    std::string far = recordOf(files[fuzzed], klg::recordLength(kDbFiles[fuzzed]), 32767);
    expectRecord(m, kDbFiles[fuzzed], far);
    uint8_t scratch[klg::kGrpLength];
    expectNumber(klg::recordRead(s.m().db.ped, 0, scratch), klg::kErrBadRecordNumber,
                 "recordRead of record 0");
    expectNumber(klg::recordRead(s.m().db.ped, -1, scratch), klg::kErrBadRecordNumber,
                 "recordRead of record -1");
    // Record 0 reaching a read goes to the bad-record message and the menu.
    klg::readRecord(m, kDbFiles[fuzzed], 0);
    fail("readRecord of record 0 returned");
  });
  check(end == End::MenuReentry, "readRecord of record 0 did not end in the main menu");
  for (int f = 0; f < 3; ++f) expectText(getFile(kRecordNames[f]), files[f], "record file after reading it", f + 1);
}

void fuzzDrivers(const uint8_t* data, size_t size) {
  Input in{data, size};
  int defaultFormat = 1 + in.byte() % 20;
  std::string bytes = in.rest();
  resetWork();
  putFile("FDRIVERS.KLG", bytes);

  long count = 0;
  while (recordOf(bytes, klg::kDriverRecordLength, count + 1)[0] != '\0') ++count;

  DescriptorGuard fds;
  Session s(script("<Esc><Enter><Enter>"));
  klg::Module& m = s.m();
  m.cfg.fileNames[klg::kFileDrivers] = "FDRIVERS.KLG";
  m.cfg.pedName = kRecordNames[0];
  m.cfg.grpName = kRecordNames[1];
  m.cfg.adrName = kRecordNames[2];

  End end = guarded([&] {
    klg::countFormats(m);
    expectNumber(m.fmt.count, count, "format count");
    for (int n = 1; n <= std::min(count, 30L); ++n) {
      std::string rec = recordOf(bytes, klg::kDriverRecordLength, n);
      m.fmt.current = n;
      klg::loadCurrentFormat(m);
      expectText(m.fmt.title, rec.substr(0, 10), "title of format", n);
      for (int k = 1; k <= 90; ++k)
        expectText(m.fmt.codes[static_cast<size_t>(k)], rec.substr(static_cast<size_t>(9 + k), 1),
                   "driver code at", k);
      expectText(klg::readFormatTitle(m, n), rec.substr(0, 10), "readFormatTitle of", n);
    }

    m.cfg.defaultFormat = static_cast<int16_t>(defaultFormat);
    m.cfg.programInfoDirty = false;
    klg::chooseStartingFormat(m);
    long wantDefault = count < defaultFormat ? 7 : defaultFormat;
    long wantCurrent = wantDefault <= count ? wantDefault : count;
    expectNumber(m.cfg.defaultFormat, wantDefault, "default format");
    check(m.cfg.programInfoDirty == (count < defaultFormat), "program-information rewrite flag");
    if (wantCurrent >= 1) {
      expectNumber(m.fmt.current, wantCurrent, "starting format");
      expectText(m.fmt.title, recordOf(bytes, klg::kDriverRecordLength, wantCurrent).substr(0, 10),
                 "starting format title");
    } else {
      // A file without a format starts on a blank first format.
      expectNumber(m.fmt.current, 1, "starting format of an empty file");
    }

    int current = m.fmt.current;
    klg::selectFormat(m);  // Esc: nothing chosen
    expectNumber(m.fmt.current, current, "current format after Esc at the selection");
  });
  check(end == End::Returned, "the field-driver file operations did not return");
  expectText(getFile("FDRIVERS.KLG"), bytes, "FDRIVERS.KLG after reading it");
  expectUnchanged({"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR"});
}

void fuzzCatalog(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint8_t sel = in.byte();
  static const char* kStyles[3] = {"LDS", "CHR", "CUSTOM"};
  static const std::array<std::string, 13> kLabels[2] = {
      {"OCCUPATION", "CONFIRMED", "CONF-PLACE", "IMMIGRATED", "SHIP", "NATURALIZED", "NAT-COURT",
       "RELATIONSHIP", "ALT PHONE", "BIRTHDAY", "NEWSLETTER", "FAMILY ASSN", "REMARKS"},
      {"", "A LABEL MUCH LONGER THAN FOURTEEN", "x", "\x8e\x99\x9a", "TEN CHARS!", "ELEVEN CHARS",
       " ", "FOURTEEN CHARS", "FIFTEEN CHARS..", "|", "\x01\x02", "", "LAST"}};
  std::string style = kStyles[sel % 3];
  const auto& labels = kLabels[(sel / 3) % 2];
  bool laterLoad = (sel / 6) % 2 == 1;
  std::string bytes = in.rest();
  resetWork();
  putFile("KLGSPCFT.KLG", bytes);

  DescriptorGuard fds;
  Session s(script("<Enter><Enter><Enter>"));
  klg::Module& m = s.m();
  m.cfg.fileNames[klg::kFileCatalog] = "KLGSPCFT.KLG";
  m.cfg.religiousStyle = style;
  for (int k = 0; k < 13; ++k) m.cfg.userLabels[static_cast<size_t>(k)] = labels[static_cast<size_t>(k)];
  m.cfg.loadCount = laterLoad ? 1 : 0;

  End end = guarded([&] { klg::loadFieldCatalog(m); });
  std::vector<std::string> lines = referenceLines(bytes);
  if (lines.size() < 98) {
    // A file that is too short is not readable: message, then the Modules Menu.
    check(end == End::LeaveToModulesMenu, "a short catalogue file did not leave to the Modules Menu");
    return;
  }
  check(end == End::Returned, "loading the catalogue did not return");

  std::array<std::string, 99> want;
  for (int k = 1; k <= 98; ++k) {
    const std::string& l = lines[static_cast<size_t>(k - 1)];
    // The first three and the last character of a line are dropped; lines
    // too short for that give an empty entry.
    want[static_cast<size_t>(k)] = l.size() < 4 ? std::string() : l.substr(3, l.size() - 4);
  }
  const std::string child = "|                   06N##### ";
  for (int k = 1; k <= 9; ++k) want[static_cast<size_t>(11 + k)] = "Ch#0" + std::to_string(k) + child;
  for (int k = 10; k <= 20; ++k) want[static_cast<size_t>(33 + k)] = "Ch#" + std::to_string(k) + child;
  bool lds = style == "LDS", chr = lds || style == "CHR";
  const std::string date = "|              11A\\        \\ ";
  want[27] = (lds ? "Baptz-Date" : "Rel-Date-1") + date;
  want[28] = (chr ? "Chr-Date  " : "Rel-Date-2") + date;
  want[29] = chr ? "Chr-Place-Town    |      19A\\                \\ "
                 : "Rel-Place-Town    |      19A\\                \\ ";
  want[30] = (chr ? "Chr-County" : "Rel-County") + date;
  want[31] = chr ? "Chr-St/Country |         15A\\            \\ "
                 : "Rel-St/Country|          15A\\            \\ ";
  auto fitted = [](std::string t, size_t w) {
    t = t.substr(0, w);
    t.resize(w, ' ');
    return t;
  };
  const std::string label = "|          15A\\            \\ ";
  want[61] = fitted(labels[0], 14) + label;
  for (int k = 7; k <= 12; ++k)
    want[static_cast<size_t>(61 + k)] = fitted(labels[static_cast<size_t>(k)], 14) + label;
  static const char* kLds[6] = {"SldParDate", "SldParTmpl", "Endow-Date",
                                "Endow-Tmpl", "SldSpoDate", "SldSpoTmpl"};
  for (int k = 1; k <= 6; ++k)
    want[static_cast<size_t>(61 + k)] =
        (lds ? std::string(kLds[k - 1]) : fitted(labels[static_cast<size_t>(k)], 10)) + date;
  for (int k = 1; k <= 98; ++k)
    expectText(m.cat.entry[static_cast<size_t>(k)], want[static_cast<size_t>(k)], "catalogue entry", k);
  expectText(getFile("KLGSPCFT.KLG"), bytes, "KLGSPCFT.KLG after reading it");
}

void fuzzLines(const uint8_t* data, size_t size) {
  Input in{data, size};
  int count = 1 + in.word() % 300;
  std::string bytes = in.rest();
  Workspace& w = workspace();
  fs::create_directories(w.work);
  putFile("LINES.TXT", bytes);
  klg::Settings settings;
  settings.workDir = w.work;

  std::vector<std::string> lines;
  int code = klg::readLines(settings, "LINES.TXT", count, lines);
  std::vector<std::string> want = referenceLines(bytes);
  if (static_cast<int>(want.size()) < count) {
    expectNumber(code, klg::kErrReadPastEnd, "readLines of a file with fewer lines");
    return;
  }
  want.resize(static_cast<size_t>(count));
  expectNumber(code, 0, "readLines");
  expectNumber(static_cast<long>(lines.size()), count, "lines read");
  for (size_t i = 0; i < want.size(); ++i) expectText(lines[i], want[i], "line", static_cast<long>(i + 1));

  // Written back and read again, the lines stay the same.
  expectNumber(klg::writeLinesReplacing(settings, "COPY.TXT", lines), 0, "writeLinesReplacing");
  expectText(getFile("COPY.TXT"), joinCrLf(lines), "written lines");
  std::vector<std::string> again;
  expectNumber(klg::readLines(settings, "COPY.TXT", count, again), 0, "readLines of the copy");
  for (size_t i = 0; i < want.size(); ++i) expectText(again[i], want[i], "copied line", static_cast<long>(i + 1));
}

void fuzzNumbers(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ReadValue v = referenceNumber(text);
  double number = klg::readNumber(text);
  check(number == number, "readNumber gave NaN");
  long integer = klg::readInteger(text);
  int16_t small = klg::readInt16(text);
  long long want32 = clampTo(v.rounded, std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max());
  long long want16 = clampTo(v.rounded, -32768, 32767);
  if (v.nearHalf) {
    check(integer - want32 <= 1 && want32 - integer <= 1, "readInteger near a half");
    check(small - want16 <= 1 && want16 - small <= 1, "readInt16 near a half");
  } else {
    expectNumber(integer, static_cast<long>(want32), ("readInteger of " + shown(text)).c_str());
    expectNumber(small, static_cast<long>(want16), ("readInt16 of " + shown(text)).c_str());
  }
  check(klg::fitsInt16(small), "readInt16 outside 16 bits");
  check(klg::fitsInt16(integer) == (integer >= -32768 && integer <= 32767), "fitsInt16");
  // The module's own number texts read back as the same number.
  expectText(klg::numberText(integer), asNumberText(integer), "numberText");
  expectText(klg::numberField(integer), asNumberText(integer) + " ", "numberField");
  expectNumber(klg::readInteger(klg::numberText(integer)), integer, "numberText read back");
  int width = static_cast<int>(size % 12);
  std::string aligned = klg::rightAligned(integer, width);
  check(static_cast<int>(aligned.size()) >= width, "rightAligned narrower than its width");
  check(aligned.size() <= static_cast<size_t>(width) || aligned[0] != ' ',
        "rightAligned padded a number wider than its width");
  expectNumber(klg::readInteger(aligned), integer, "rightAligned read back");
}

void fuzzStartup(const uint8_t* data, size_t size) {
  Input in{data, size};
  bool dbi = (in.byte() & 1) == 1;
  std::string keyBytes = in.take(in.byte());
  std::string bytes = in.rest();
  const char* name = dbi ? "SAMPLE.DBI" : "PROGINFO.KLG";
  // The database name, drive and directory come from PROGINFO.KLG; a ".."
  // there could lead the module's files out of the temporary folder.
  if (!dbi && bytes.find("..") != std::string::npos) return;

  std::vector<klg::ScriptItem> keys;
  for (size_t i = 0; i < keyBytes.size(); ++i) {
    auto b = static_cast<uint8_t>(keyBytes[i]);
    if (b == 0) {
      // A zero byte and the next one: an extended key, as the keyboard gives it.
      if (i + 1 < keyBytes.size())
        keys.push_back({klg::ScriptItem::Kind::Key,
                        klg::Key::extendedCode(static_cast<uint8_t>(keyBytes[++i]))});
    } else if (b == 1) {
      keys.push_back({klg::ScriptItem::Kind::Poll, klg::Key::character(27)});
    } else {
      keys.push_back({klg::ScriptItem::Kind::Key, klg::Key::character(b)});
    }
  }
  resetWork();
  putFile(name, bytes);
  {
    DescriptorGuard fds;
    klg::Platform platform;
    preparePlatform(platform, std::move(keys));
    klg::runModule(platform);
    platform.console.backend.reset();
  }
  // The module only reads these.
  for (const char* f : {"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR", "KLGSPCFT.KLG", "PTRCODE1.KLG",
                        "PTRCODE2.KLG", "DISK1.KLG", "DISK2.KLG", "DISK3.KLG", "DISK4.KLG"})
    expectUnchanged({f});
  if (dbi) expectText(getFile(name), bytes, "the .DBI file after a run");
}

void fuzzSurLoad(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  resetWork();
  DescriptorGuard fds;
  Session s(script("L<Enter><Enter><Esc><Esc>"));
  klg::Module& m = s.m();
  startOnSample(m);
  putFile("SAMPLE.SUR", bytes);

  // Records of 82 bytes; the PED number in characters 51-55; a first
  // character of code 0 or 26 ends the file; neighbouring lines with the
  // same number give one entry; a number beyond 16 bits ends the build.
  std::vector<int16_t> want(1, 0);
  long dups = 0;
  while (want.size() <= static_cast<size_t>(klg::kMaxEntries)) {
    long n = dups + static_cast<long>(want.size());
    std::string rec = recordOf(bytes, klg::kSurRecordLength, n);
    if (rec[0] == '\0' || rec[0] == '\x1a') break;
    long long value = referenceNumber(rec.substr(50, 5)).rounded;
    if (value < -32768 || value > 32767) break;
    if (static_cast<int16_t>(value) == want.back()) {
      ++dups;
      continue;
    }
    want.push_back(static_cast<int16_t>(value));
  }
  long count = static_cast<long>(want.size()) - 1;

  End end = guarded([&] { klg::offerLoad(m); });
  check(end == End::Returned, "the .SUR load did not return");
  expectNumber(m.arr.count, count, "entries built from the .SUR file");
  expectNumber(m.arr.dupCount, dups, "duplicate lines");
  for (long i = 1; i <= count; ++i)
    expectNumber(m.arr.entry[static_cast<size_t>(i)].ped, want[static_cast<size_t>(i)], "PED number of entry", i);
  if (count > 0) {
    check(m.arr.kind == klg::ArrayKind::Ped && m.arr.pedOnly, "array kind after a load");
    expectNumber(m.arr.pedCount, count, "PED count after a load");
  } else {
    check(m.arr.kind == klg::ArrayKind::None, "array kind after an empty load");
  }
  expectText(getFile("SAMPLE.SUR"), bytes, "the .SUR file after loading it");
  expectUnchanged({"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR", "SAMPLE.DBI"});
}

void fuzzArrLoad(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  resetWork();
  DescriptorGuard fds;
  Session s(script("LY<Enter><Enter><Esc>"));
  klg::Module& m = s.m();
  startOnSample(m);
  putFile("SAMPLE.ARR", bytes);

  // Two-byte little-endian numbers; the first below 1, the end of the file
  // or the 2000th number ends the load.
  std::vector<int16_t> want(1, 0);
  while (want.size() <= static_cast<size_t>(klg::kMaxEntries)) {
    int16_t v = le16(recordOf(bytes, klg::kArrRecordLength, static_cast<long>(want.size())), 1);
    if (v < 1) break;
    want.push_back(v);
  }
  long count = static_cast<long>(want.size()) - 1;

  End end = guarded([&] { klg::offerLoad(m); });
  check(end == End::Returned, "the .ARR load did not return");
  expectNumber(m.arr.count, count, "entries loaded from the .ARR file");
  for (long i = 1; i <= count; ++i)
    expectNumber(m.arr.entry[static_cast<size_t>(i)].ped, want[static_cast<size_t>(i)], "PED number of entry", i);
  expectText(getFile("SAMPLE.ARR"), bytes, "the .ARR file after loading it");
  if (count == 0) {
    check(m.arr.kind == klg::ArrayKind::None, "array kind after an empty load");
    return;
  }
  check(m.arr.kind == klg::ArrayKind::Ped && m.arr.pedOnly, "array kind after a load");
  expectNumber(m.arr.pedCount, count, "PED count after a load");

  // Saved again, only the numbers of persons of the database remain.
  end = guarded([&] { klg::offerSave(m); });
  check(end == End::Returned, "the .ARR save did not return");
  std::string saved;
  for (long i = 1; i <= count; ++i) {
    int16_t v = want[static_cast<size_t>(i)];
    if (v < 1 || v > m.cfg.pedCount) continue;
    auto u = static_cast<uint16_t>(v);
    saved += static_cast<char>(u & 0xFF);
    saved += static_cast<char>(u >> 8);
  }
  expectText(getFile("SAMPLE.ARR"), saved, "the saved .ARR file");
  check(m.arr.kind == klg::ArrayKind::None, "array kind after saving");
  expectUnchanged({"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR", "SAMPLE.DBI"});
}

void fuzzPrinterCodes(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint8_t sel = in.byte();
  bool second = (sel & 1) != 0;
  std::string bytes = in.rest();
  const char* name = second ? "PTRCODE2.KLG" : "PTRCODE1.KLG";
  resetWork();
  DescriptorGuard fds;
  Session s(script("<Enter><Enter><Enter>"));
  klg::Module& m = s.m();
  startOnSample(m);
  putFile(name, bytes);

  m.out.codeFileIndex = second ? klg::kFilePtrCode2 : klg::kFilePtrCode1;
  End end = guarded([&] { klg::loadPrinterCodes(m); });
  std::vector<std::string> lines = referenceLines(bytes);
  if (lines.size() < 11) {
    check(end == End::LeaveToModulesMenu, "a short printer-code file did not leave to the Modules Menu");
    return;
  }
  check(end == End::Returned, "loading the printer codes did not return");
  for (int k = 1; k <= 11; ++k)
    expectText(m.out.codes[static_cast<size_t>(k)], lines[static_cast<size_t>(k - 1)], "printer code line", k);
  expectText(m.out.mode2Name, m.cfg.pi[second ? 75 : 73], "mode-2 name");
  expectText(m.out.mode3Name, m.cfg.pi[second ? 76 : 74], "mode-3 name");

  // The start of an output sends the codes of the switches in their fixed
  // order, the page eject its own code, each without a line end.
  klg::OutputSettings& sw = m.out.sw;
  sw.compressed = (sel & 2) != 0;
  sw.mode2 = (sel & 4) != 0;
  sw.mode3 = (sel & 8) != 0;
  sw.lines88 = (sel & 16) != 0;
  sw.eject85 = (sel & 32) != 0;
  bool listing = (sel & 64) != 0;
  m.out.listingStartFlag = listing ? "A" : "";
  expectNumber(klg::channelOpen(m.out.channel, m.settings(), m.console(), "OUT.TXT", klg::FileWrite::Create), 0,
               "opening the output file");
  end = guarded([&] {
    klg::startOutput(m);
    klg::pageEject(m);
    klg::closeOutput(m);
  });
  check(end == End::Returned, "the start-of-output codes did not return");
  auto code = [&](int k) { return lines[static_cast<size_t>(k - 1)]; };
  std::string want = (sw.compressed ? code(2) : code(3)) + (sw.mode2 ? code(8) : code(9)) +
                     (sw.mode3 ? code(6) : code(7)) + (sw.lines88 ? code(4) : code(5)) + code(1);
  expectText(getFile("OUT.TXT"), want, "codes sent");
  expectNumber(m.out.lineWidth, sw.compressed ? 128 : 78, "line width");
  expectNumber(m.out.pageEjectLine, sw.eject85 ? (listing ? 75 : 85) : (listing ? 53 : 63),
               "page-eject line");
  expectText(getFile(name), bytes, "the printer-code file after reading it");
}

namespace {

bool sameItems(const std::vector<klg::ScriptItem>& a, const std::vector<klg::ScriptItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || !(a[i].key == b[i].key)) return false;
  return true;
}

// A script for the items, written with the plainest names.
std::string scriptFor(const std::vector<klg::ScriptItem>& items) {
  std::string out;
  for (const auto& item : items) {
    const klg::Key& k = item.key;
    std::string key = k.pause ? "Pause" : k.extended() ? "Key:" + std::to_string(k.ext) : "Chr:" + std::to_string(k.ch);
    switch (item.kind) {
      case klg::ScriptItem::Kind::Snap: out += "<Snap>"; break;
      case klg::ScriptItem::Kind::Poll: out += "<Poll:" + key + ">"; break;
      case klg::ScriptItem::Kind::Key:
        if (!k.extended() && k.ch == '<') out += "<<";
        else if (!k.extended() && k.ch != '\r' && k.ch != '\n') out += static_cast<char>(k.ch);
        else out += "<" + key + ">";
        break;
    }
  }
  return out;
}

// The keys the script syntax names, as the PC keyboard reports them.
std::optional<klg::Key> referenceKey(std::string name, bool& known) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  known = true;
  auto number = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty()) return std::nullopt;
    int v = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
      if (v > 255) return std::nullopt;
    }
    return v;
  };
  static const std::pair<const char*, klg::Key> kNamed[] = {
      {"enter", klg::Key::character(13)},     {"esc", klg::Key::character(27)},
      {"bs", klg::Key::character(8)},         {"tab", klg::Key::character(9)},
      {"up", klg::Key::extendedCode(72)},     {"down", klg::Key::extendedCode(80)},
      {"left", klg::Key::extendedCode(75)},   {"right", klg::Key::extendedCode(77)},
      {"home", klg::Key::extendedCode(71)},   {"end", klg::Key::extendedCode(79)},
      {"pgup", klg::Key::extendedCode(73)},   {"pgdn", klg::Key::extendedCode(81)},
      {"ins", klg::Key::extendedCode(82)},    {"del", klg::Key::extendedCode(83)},
      {"ctrlhome", klg::Key::extendedCode(119)}, {"ctrlend", klg::Key::extendedCode(117)},
      {"ctrlf7", klg::Key::extendedCode(100)},   {"ctrlf8", klg::Key::extendedCode(101)},
      {"pause", klg::Key::pauseRequest()}};
  for (const auto& [n, k] : kNamed)
    if (name == n) return k;
  std::string_view v(name);
  if (v.find('-') != std::string_view::npos || v.find('+') != std::string_view::npos) {
    known = false;  // signed numbers are not part of the syntax
    return std::nullopt;
  }
  if (v.substr(0, 4) == "chr:") {
    if (auto c = number(v.substr(4))) return klg::Key::character(static_cast<uint8_t>(*c));
    return std::nullopt;
  }
  if (v.substr(0, 4) == "key:") {
    if (auto c = number(v.substr(4))) return klg::Key::extendedCode(static_cast<uint8_t>(*c));
    return std::nullopt;
  }
  if (v.substr(0, 6) == "shiftf") {
    auto f = number(v.substr(6));
    if (f && *f >= 1 && *f <= 8) return klg::Key::extendedCode(static_cast<uint8_t>(83 + *f));
    known = false;
    return std::nullopt;
  }
  if (v.size() >= 2 && v[0] == 'f') {
    auto f = number(v.substr(1));
    if (f && *f >= 1 && *f <= 10) return klg::Key::extendedCode(static_cast<uint8_t>(58 + *f));
  }
  known = false;  // a name outside the documented set: no expectation
  return std::nullopt;
}

// The items of a script by its syntax; nothing when a name outside the
// documented set leaves the outcome open, and refused set when the script
// cannot be read.
std::optional<std::vector<klg::ScriptItem>> referenceScript(std::string_view text, bool& refused) {
  std::vector<klg::ScriptItem> items;
  refused = false;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '<') {
      items.push_back({klg::ScriptItem::Kind::Key, klg::Key::character(static_cast<uint8_t>(c))});
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '<') {
      items.push_back({klg::ScriptItem::Kind::Key, klg::Key::character('<')});
      i += 2;
      continue;
    }
    size_t close = text.find('>', i + 1);
    if (close == std::string_view::npos) {
      refused = true;
      return std::nullopt;
    }
    std::string name(text.substr(i + 1, close - i - 1));
    i = close + 1;
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    bool known = true;
    if (lower == "snap") {
      items.push_back({klg::ScriptItem::Kind::Snap, klg::Key{}});
      continue;
    }
    klg::ScriptItem::Kind kind = klg::ScriptItem::Kind::Key;
    std::optional<klg::Key> key;
    if (lower.substr(0, 5) == "poll:") {
      kind = klg::ScriptItem::Kind::Poll;
      std::string inner = name.substr(5);
      if (inner.size() == 1) key = klg::Key::character(static_cast<uint8_t>(inner[0]));
      else key = referenceKey(inner, known);
    } else {
      key = referenceKey(name, known);
    }
    if (!known) return std::nullopt;
    if (!key) {
      refused = true;
      return std::nullopt;
    }
    items.push_back({kind, *key});
  }
  return items;
}

}  // namespace

void fuzzKeyScript(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<klg::ScriptItem> items;
  std::string error;
  bool ok = klg::parseKeyScript(text, items, error);
  bool refused = false;
  auto want = referenceScript(text, refused);
  if (refused) check(!ok, "a key script that cannot be read was accepted");
  if (want) {
    check(ok, ("a readable key script was refused: " + error).c_str());
    check(sameItems(items, *want), "the keys of a key script");
  }
  if (!ok) {
    check(!error.empty(), "a refused key script without a message");
    return;
  }
  std::string again = scriptFor(items);
  std::vector<klg::ScriptItem> reparsed;
  if (!klg::parseKeyScript(again, reparsed, error)) fail("the script of parsed items was refused: " + error);
  check(sameItems(items, reparsed), "the script of parsed items gave other items");
}

void fuzzKeyDecoder(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint8_t sel = in.byte();
  uint32_t rng = in.byte() | 0x100u;
  std::string bytes = in.rest();
  klg::KeyDecoder::Options options;
  options.shiftF1F2At23And24 = (sel & 1) != 0;
  bool timeouts = (sel & 2) != 0;
  if (sel & 4) {  // a single-byte locale: Latin-1 as code page 437
    options.utf8 = false;
    for (int b = 0x80; b < 0x100; ++b) options.typedHigh[b - 0x80] = klg::unicodeToCp437High(static_cast<char32_t>(b));
  }
  if (sel & 8)  // a terminal's own sequences, some of them clashing with the built-in forms
    options.sequences = {{"\x1b[M", klg::Key::extendedCode(59)}, {"\x1b[P", klg::Key::extendedCode(62)},
                         {"\x1b" "A", klg::Key::extendedCode(72)}, {"\x1b[[B", klg::Key::extendedCode(60)},
                         {"\x1bOq", klg::Key::extendedCode(64)}, {"\x1b[11~", klg::Key::extendedCode(59)}};

  klg::KeyDecoder dec(options);
  size_t keys = 0, fed = 0, escTimeouts = 0, pauses = 0;
  auto drain = [&] {
    while (auto k = dec.next()) {
      check(k->pause || !(k->ch == 0 && k->ext == 0), "a key that is neither a character nor an extended code");
      if (k->pause) ++pauses;
      ++keys;
    }
  };
  size_t i = 0;
  while (i < bytes.size()) {
    rng = rng * 1103515245u + 12345u;
    size_t chunk = std::min(bytes.size() - i, static_cast<size_t>(1 + (rng >> 16) % 7));
    dec.feed(std::string_view(bytes).substr(i, chunk));
    i += chunk;
    fed += chunk;
    drain();
    if (timeouts && dec.incomplete() && ((rng >> 8) & 1)) {
      bool bare = dec.holdsBareEsc();
      size_t before = keys;
      dec.timeout();
      check(!dec.incomplete(), "a sequence still open after the Esc delay");
      drain();
      if (bare) {
        ++escTimeouts;
        expectNumber(static_cast<long>(keys - before), 1, "keys from a held ESC after the delay");
      }
    }
  }
  dec.timeout();
  drain();
  check(!dec.incomplete(), "a sequence still open at the end");
  check(keys <= fed + escTimeouts + 1, "more keys than bytes");
  // Only Ctrl+S asks for a pause.
  check(pauses <= static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\x13')), "a pause without Ctrl+S");

  // Plain text without ESC and bytes above 127 comes through as typed.
  std::string plain;
  for (char c : bytes)
    if (c != '\x1b' && static_cast<uint8_t>(c) < 0x80) plain += c;
  klg::KeyDecoder text(options);
  text.feed(plain);
  std::string want;
  bool afterCr = false;
  for (char c : plain) {
    bool cr = c == '\r';
    if (c == '\r') want += '\r';
    else if (c == '\n') { if (!afterCr) want += '\r'; }
    else if (c == 0x7f || c == 0x08) want += '\x08';
    else if (c != 0) want += c;
    afterCr = cr;
  }
  std::string got;
  while (auto k = text.next()) {
    if (k->pause) {
      got += '\x13';
      continue;
    }
    if (k->extended()) fail("an extended key from plain text");
    got += static_cast<char>(k->ch);
  }
  expectText(got, want, "keys of plain text");
}

// The printer stream interpreter. Whatever the stream, every character stands
// inside the 8 inches of print and on its form, in one of the printer's
// pitches, and only printable bytes of the stream are printed; a stream of
// text without ESC or CAN prints every one of its non-blank characters.
void fuzzPrinterStream(const uint8_t* data, size_t size) {
  std::string_view stream(reinterpret_cast<const char*>(data), size);
  std::vector<klg::PrintedPage> pages = klg::renderPrinterStream(stream);
  const double left = 18, right = 18 + 8 * 72, slack = 1e-6;
  static const double kPitches[] = {2.8, 3.6, 4.2, 4.8, 6, 7.2, 5.6, 7.2, 8.4, 9.6, 12, 14.4};
  size_t printable = 0, nonBlankIn = 0, nonBlankOut = 0, cells = 0;
  bool textOnly = true;
  for (unsigned char c : stream) {
    if (c == 0x1B || c == 0x18) textOnly = false;
    if (c >= 0x20 && c != 0x7F) ++printable;
    if (c > 0x20 && c != 0x7F && c != 0xFF) ++nonBlankIn;
  }
  for (const klg::PrintedPage& page : pages) {
    check(page.length >= 72 - slack && page.length <= 22 * 72 + slack, "a form shorter than 1 or longer than 22 inches");
    for (const klg::TextRun& run : page.runs) {
      check(!run.text.empty(), "an empty run");
      check(std::any_of(std::begin(kPitches), std::end(kPitches),
                        [&](double p) { return std::abs(p - run.pitch) < slack; }),
            "a pitch the printer does not have");
      check(run.x >= left - slack, "a character left of the margin");
      check(run.x + run.pitch * static_cast<double>(run.text.size()) <= right + slack,
            "a character past the 8 inches of print");
      check(run.y >= -slack && run.y < page.length, "a line off its form");
      for (unsigned char c : run.text) {
        check(c >= 0x20 && c != 0x7F, "a control byte printed");
        if (c != 0x20 && c != 0xFF) ++nonBlankOut;
      }
      cells += run.text.size();
    }
  }
  check(cells <= printable, "more characters printed than the stream holds");
  if (textOnly) expectNumber(static_cast<long>(nonBlankOut), static_cast<long>(nonBlankIn), "characters of plain text printed");
  if (!pages.empty()) check(!pages.back().runs.empty() || stream.find('\f') != std::string_view::npos, "a blank last form without an eject");
}

}  // namespace klgfuzz
