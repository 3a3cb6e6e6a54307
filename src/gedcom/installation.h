// An installation's database opened for the export, found as the module
// finds it at start-up.
#pragma once
#include <string>

#include "app/config.h"
#include "gedcom/export.h"
#include "platform/files/files.h"
#include "platform/settings.h"

namespace klg {

struct GedcomInstallation {
  Config cfg;
  RecordFile ped, grp, adr;
  GedcomSource source;
};

// Reads PROGINFO.KLG and the .DBI file under settings.workDir, opens the
// three record files and, with `selection`, reads the .ARR file. false with
// one line in `error` when any of it cannot be read.
bool openInstallation(const Settings& settings, bool selection, GedcomInstallation& inst,
                      std::string& error);

// The installation's file (its module name, such as "C:SAMPLE.PED") that
// writing `output` would replace: the same file after links, or the same
// name, case-blind, in the same folder. Empty when it is none of them.
std::string installationFileAt(const Settings& settings, const GedcomInstallation& inst,
                               const std::string& output);

// The text of an error code, for a one-line message.
std::string errorText(int code);

}  // namespace klg
