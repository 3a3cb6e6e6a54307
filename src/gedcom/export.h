// A database's three record files written as one GEDCOM 5.5.1 file.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "gedcom/text.h"

namespace klg {

struct RecordFile;
struct PersonPlan;

struct GedcomOptions {
  bool selection = false;     // only the persons of `selected`
  bool skipInactive = false;  // leave out records flagged "D" or "I"
  bool dayFirst = false;      // read numeric dates as D-M-Y
  bool quiet = false;         // no warnings
  const PersonPlan* plan = nullptr;  // who is written, and who as private
};

// One record file: an open file, or its bytes in memory when `file` is null.
struct GedcomRecords {
  RecordFile* file = nullptr;
  std::string_view bytes;
  int16_t count = 0;  // the record count of the .DBI file
};

struct GedcomSource {
  GedcomRecords ped, grp, adr;
  std::string religiousStyle;            // "LDS", "CHR" or other
  std::array<std::string, 13> labels;    // user labels 0..12
  std::string databaseName;              // for a submitter when the data has none
  std::vector<int16_t> selected;         // PED numbers of the selection file
  bool selectionCut = false;             // it holds more numbers than were taken
  std::string selectionName;             // its name, for the warning
};

// What one export wrote, for its summary line.
struct GedcomCounts {
  long persons = 0, families = 0, sources = 0;
  long phrases = 0;         // dates written as date phrases
  long numericDates = 0;    // dates of three numbers (see numericDate)
  long numericPhrases = 0;  // of these, the ones written as phrases
};

// Warning lines go to `file` when set, else they are kept in `text`.
struct GedcomWarnings {
  std::FILE* file = nullptr;
  std::string text;
  long count = 0;
  GedcomCounts counts;
};

// Reads record n (1..count) of a file into `into`; beyond the file's end
// the record is zero bytes. 0, or the error code of the read.
int readGedcomRecord(const GedcomRecords& r, int length, long n, uint8_t* into);

// "persons, families, sources, warnings, dates kept as phrases", with a
// hint at the other order of day and month when most numeric dates could
// not be read in the one used.
std::string gedcomSummary(const GedcomWarnings& warnings, bool dayFirst);

// Writes the whole file to `out` (flushed at its end). 0, or the error code
// of the first record read or write that failed.
int writeGedcom(const GedcomSource& src, const GedcomOptions& options, GedcomOut& out,
                GedcomWarnings& warnings);

}  // namespace klg
