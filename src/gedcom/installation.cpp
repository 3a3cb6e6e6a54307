#include "gedcom/installation.h"

#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>

#include "db/records.h"
#include "platform/errors.h"
#include "selection/search_array.h"

namespace klg {

std::string errorText(int code) {
  switch (code) {
    case kErrFileNotFound: return "not found";
    case kErrDiskFull: return "disk full";
    case kErrReadPastEnd: return "too short";
    case kErrPermissionDenied: return "permission denied";
    case kErrPathFileAccess: return "is a folder";
    case kErrPathNotFound: return "path not found";
    case kErrDiskNotReady: return "device not ready";
    case kErrDeviceFault: return "device fault";
    default: return "input/output error (code " + std::to_string(code) + ")";
  }
}

namespace {

// Returns false so that a caller can set the message and leave in one statement.
bool fail(std::string& error, const std::string& what, int code) {
  error = what + ": " + errorText(code);
  return false;
}

bool readConfig(const Settings& s, Config& c, int index, int count, std::string& error) {
  const std::string& name = c.fileNames[index];
  if (!fileExists(s, name)) return fail(error, name, kErrFileNotFound);
  int code = readConfigLines(s, c, index, count, index == kFileProgInfo ? c.pi.data() : c.dbi.data());
  if (code == 0) return true;
  fail(error, name, code);
  // Only a file that ends early gets this suffix, as in "NAME: too short (fewer than 20 lines)"
  // for a count of 20.
  if (code == kErrReadPastEnd) error += " (fewer than " + std::to_string(count) + " lines)";
  return false;
}

bool readSelection(const Settings& s, GedcomInstallation& inst, std::string& error) {
  const std::string& name = inst.cfg.fileNames[kFileArr];
  if (!fileExists(s, name)) return fail(error, name, kErrFileNotFound);
  RecordFile file;
  int code = recordOpenReadOnly(s, name, kArrRecordLength, file);
  if (code != 0) return fail(error, name, code);
  SearchArray a;
  for (bool more = true; more && code == 0;) code = arrLoadNext(file, a, more);
  if (code != 0) return fail(error, name, code);
  for (int i = 1; i <= a.count; ++i) inst.source.selected.push_back(a.entry[static_cast<size_t>(i)].ped);
  // The module takes the first numbers only; the user is told when more
  // were saved.
  if (a.count == kMaxEntries) {
    uint8_t next[kArrRecordLength] = {0, 0};
    code = recordRead(file, kMaxEntries + 1, next);
    if (code != 0) return fail(error, name, code);
    inst.source.selectionCut = static_cast<int16_t>(static_cast<uint16_t>(next[0] | next[1] << 8)) >= 1;
    inst.source.selectionName = name;
  }
  return true;
}

// A path with its folder's links and ".." resolved, and the file's own
// link when it names an existing file; as given when its folder is missing.
std::string resolved(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!::realpath(folder.c_str(), buf)) return path;
  return std::string(buf) + "/" + name;
}

bool sameFolderAndNameCaseBlind(const std::string& a, const std::string& b) {
  size_t sa = a.rfind('/'), sb = b.rfind('/');
  if (sa == std::string::npos || sb == std::string::npos) return false;
  return a.compare(0, sa, b, 0, sb) == 0 && sa == sb && ::strcasecmp(a.c_str() + sa + 1, b.c_str() + sb + 1) == 0;
}

}  // namespace

std::string installationFileAt(const Settings& s, const GedcomInstallation& inst, const std::string& output) {
  const Config& c = inst.cfg;
  // The screen, the printer and the numbered output files are outputs.
  std::vector<std::string> names;
  for (int index : {kFileProgInfo, kFileDbi, kFileSur, kFilePtrCode1, kFileArr, kFilePtrCode2, kFileDrivers,
                    kFileCatalog})
    names.push_back(c.fileNames[static_cast<size_t>(index)]);
  for (const std::string* n : {&c.pedName, &c.grpName, &c.adrName}) names.push_back(*n);
  struct stat out {};
  bool outExists = ::stat(output.c_str(), &out) == 0;
  std::string outPath = resolved(output);
  for (const std::string& name : names) {
    if (name.empty()) continue;
    std::string path = hostPath(s, name);
    struct stat st {};
    if (outExists && ::stat(path.c_str(), &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino) return name;
    if (sameFolderAndNameCaseBlind(outPath, resolved(path))) return name;
  }
  return "";
}

bool openInstallation(const Settings& s, bool selection, GedcomInstallation& inst,
                      std::string& error) {
  Config& c = inst.cfg;
  setFixedFileNames(c);
  if (!readConfig(s, c, kFileProgInfo, kProgramInfoLines, error)) return false;
  composeDatabaseNames(c);
  if (!readConfig(s, c, kFileDbi, kDatabaseInfoLines, error)) return false;
  takeDatabaseSettings(c);
  if (!fileExists(s, c.pedName)) return fail(error, c.pedName, kErrFileNotFound);
  int code = recordOpenReadOnly(s, c.pedName, kPedLength, inst.ped);
  if (code != 0) return fail(error, c.pedName, code);
  code = recordOpenReadOnly(s, c.grpName, kGrpLength, inst.grp);
  if (code != 0) return fail(error, c.grpName, code);
  code = recordOpenReadOnly(s, c.adrName, kAdrLength, inst.adr);
  if (code != 0) return fail(error, c.adrName, code);
  if (selection && !readSelection(s, inst, error)) return false;
  GedcomSource& src = inst.source;
  // The source points into `inst` itself, so `inst` must stay in place and outlive its use;
  // `bytes` stays empty because `file` is set.
  src.ped = {&inst.ped, {}, c.pedCount};
  src.grp = {&inst.grp, {}, c.grpCount};
  src.adr = {&inst.adr, {}, c.adrCount};
  src.religiousStyle = c.religiousStyle;
  src.labels = c.userLabels;
  src.databaseName = c.pi[1];
  return true;
}

}  // namespace klg
