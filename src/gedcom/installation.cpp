/*
 * Loads the settings, opens the database's files and fills the source that the export reads from.
 * Each step needs the one before it: the first settings file is read before the database names are
 * composed, and the second before its settings are taken over. The first failure ends the work
 * with one line in `error`, and files opened by then stay in `inst`.
 */
#include "gedcom/installation.h"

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
  // `more` starts true, so at least one load is tried; a failing code ends the loop even while
  // `more` is set.
  for (bool more = true; more && code == 0;) code = arrLoadNext(file, a, more);
  if (code != 0) return fail(error, name, code);
  // Entries count from 1, and their numbers are passed on unchecked, in file order and with any
  // duplicates.
  for (int i = 1; i <= a.count; ++i) inst.source.selected.push_back(a.entry[static_cast<size_t>(i)].ped);
  return true;
}

}  // namespace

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
