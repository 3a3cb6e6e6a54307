// The configuration files PROGINFO.KLG and the database's .DBI file, the
// file-name table and the working settings derived from them.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace klg {

struct Module;

inline constexpr int kProgramInfoLines = 120;
inline constexpr int kDatabaseInfoLines = 60;

// Indexes of the file-name table.
enum FileIndex {
  kFileProgInfo = 1,
  kFileDbi = 2,
  kFileScreen = 3,
  kFileLpt1 = 4,
  kFileNumbered = 5,
  kFileSur = 6,
  kFilePtrCode1 = 7,
  kFileArr = 8,
  kFilePtrCode2 = 9,
  kFileDrivers = 10,
  kFileCatalog = 11,
};

struct Config {
  std::array<std::string, kProgramInfoLines + 1> pi;  // ProgramInfo lines 1..120
  std::array<std::string, kDatabaseInfoLines + 1> dbi;  // DatabaseInfo lines 1..60
  std::array<std::string, 12> fileNames;  // FileNameTable 1..11
  std::string pedName, grpName, adrName;  // record files
  std::string outputPrefix;               // drive + directory of the database

  int16_t foreground = 7, background = 0, border = 0;
  int16_t pauseLength = 0;
  int16_t inactiveOption = 0;
  int16_t defaultFormat = 7;
  int printerCodeIndex = 9;          // kFilePtrCode1 or kFilePtrCode2
  std::string altPrinterDefault;     // "0" LPT1:, "1" LPT2:
  std::string compressedDefault;     // "0", "1" or empty
  std::string religiousStyle;        // ReligiousLabelStyle
  std::array<std::string, 13> userLabels;
  int16_t pedCount = 0, grpCount = 0, adrCount = 0;

  bool programInfoDirty = false;
  bool dbiCopyPending = false;
  std::string normalDbiName;  // entry 2 while a .DBI copy is pending

  int loadCount = 0;          // LoadLines calls this run
  int currentFileIndex = 0;   // the file LoadLines is reading

  std::array<std::string, 6> listingCaptions;  // 3 "PED/GRP/ADR", 4 "GRP Only", 5 "ADR Only"
};

const std::string& databaseName(const Module& m);

// The reading side of start-up, shared with the programs beside the module
// that open the same database; nothing here draws on the screen.
struct Settings;
void setFixedFileNames(Config& c);
// The .DBI, .ARR, .SUR and record-file names from ProgramInfo lines 2, 82, 1.
void composeDatabaseNames(Config& c);
// The label style, the record counts and the user labels from both files.
void takeDatabaseSettings(Config& c);
// Lines 1..count of file-name-table entry `index`; 0 or an error code.
int readConfigLines(const Settings& settings, const Config& c, int index, int count,
                    std::string* lines);

// Reads `count` lines of file-name-table entry `index` with the row-25
// status line; failures go to the recovery table.
void loadLines(Module& m, int index, int count, std::string* lines);
// Replaces file-name-table entry `index` with lines 1..count.
void saveLines(Module& m, int index, int count, const std::string* lines);
// Rewrites PROGINFO.KLG when the default listing format changed.
void writeBackProgramInfo(Module& m);
// After a surname index sent to another drive: the .DBI copy beside it.
void writeDatabaseInfoCopy(Module& m);
// The date-stamp test against ProgramInfo line 100.
bool dateStampCheck(Module& m);

}  // namespace klg
