// What the fuzz harnesses share. Each harness is one plain function in a
// file of its own, named after the reader of outside bytes it feeds, and
// registered under that name. libFuzzer calls it from harness.cpp; the
// regression test of the normal build runs the kept inputs and seeds through
// the same functions.
//
// Each function ends normally for every input. Whatever the module counts as
// a normal end (leaving a feature, the end of the key script, a program
// start, the end of the module) is caught inside; a broken rule of the
// module's files or screens is thrown as Finding, and anything else that
// escapes, or a sanitizer report, is a finding too.
//
// Every expected value is worked out from the input bytes by the rules of
// the module's files, independently of the routine under test; the routine's
// own code is never used as its oracle.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/failure.h"
#include "app/module.h"
#include "app/switching.h"
#include "platform/platform.h"
#include "platform/programstart.h"
#include "platform/screen/console.h"
#include "platform/screen/keyscript.h"

namespace klgfuzz {

namespace fs = std::filesystem;

// A rule of the module that an input broke.
struct Finding : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// The harnesses of this program

struct Target {
  const char* name;  // the folder of its seeds and kept inputs
  void (*run)(const uint8_t*, size_t);
};

// Every harness linked into this program: one in a fuzz program, all of them
// in the regression test.
const std::vector<Target>& targets();

// One of these at namespace scope in a harness file puts it in targets().
struct Registration {
  Registration(const char* name, void (*run)(const uint8_t*, size_t));
};

// ---------------------------------------------------------------------------
// Reporting

std::string shown(std::string_view bytes);
[[noreturn]] void fail(const std::string& what);
void check(bool ok, const char* what);
void expectText(const std::string& actual, const std::string& expected, const char* what,
                long index = -1);
void expectNumber(long actual, long expected, const char* what, long index = -1);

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

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);

// The lines of a text file as the module reads them: CR LF, LF or CR end a
// line, Ctrl+Z ends the file, and text after the last line end is a line.
std::vector<std::string> referenceLines(const std::string& bytes);
std::string joinCrLf(const std::vector<std::string>& lines);

// A temporary folder for the whole process: the sample installation, made
// once by the sample maker and kept in memory, and the folder the module
// runs in, put back to that installation before every input.
struct Workspace {
  std::string root, work;
  std::map<std::string, std::string> install;

  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::string path(const std::string& name) const { return work + "/" + name; }
  const std::string& original(const std::string& name) const { return install.at(name); }
};

Workspace& workspace();
void resetWork();
void putFile(const std::string& name, const std::string& bytes);
std::string getFile(const std::string& name);

// The file descriptors a run leaves open are closed when the input is done,
// so that a long fuzzing session never runs out of them.
std::vector<int> openDescriptors();

struct DescriptorGuard {
  std::vector<int> before = openDescriptors();
  DescriptorGuard() = default;
  DescriptorGuard(const DescriptorGuard&) = delete;
  DescriptorGuard& operator=(const DescriptorGuard&) = delete;
  ~DescriptorGuard();
};

// The database files of the sample installation, PED, GRP and ADR.
inline const char* const kRecordNames[3] = {"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR"};

// Fails when a file of the installation was removed or changed.
void expectUnchanged(const std::vector<std::string>& names);

// ---------------------------------------------------------------------------
// A module on the scripted console

std::vector<klg::ScriptItem> script(std::string_view text);
void preparePlatform(klg::Platform& platform, std::vector<klg::ScriptItem> keys);

struct Session {
  klg::Platform platform;
  std::unique_ptr<klg::Module> module;

  explicit Session(std::vector<klg::ScriptItem> keys);
  ~Session();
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
void startOnSample(klg::Module& m);

// ---------------------------------------------------------------------------
// Numbers read from text, worked out digit by digit

struct ReadValue {
  long long rounded = 0;  // saturated far beyond the 32-bit range
  bool nearHalf = false;  // a fraction so close to .5 that binary floating point may round either way
};

// The leading decimal number of a text, blanks skipped anywhere in it,
// rounded half away from zero.
ReadValue referenceNumber(std::string_view text);

// Numbers turned into stored text: a blank or the minus sign, then the digits.
std::string asNumberText(long v);

// ---------------------------------------------------------------------------
// Record files

// Record n (from 1) of records of the length, zero past the end of the file.
std::string recordOf(const std::string& file, int length, long n);
// The 16-bit little-endian number at a position (from 1) of a record.
int16_t le16(const std::string& rec, int pos);

}  // namespace klgfuzz
