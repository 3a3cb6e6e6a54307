// Listing formats: the field-driver file FDRIVERS.KLG, the current format,
// and the field catalogue of headings, widths, types and masks.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/files/files.h"

namespace klg {

struct Module;

inline constexpr int kDriverRecordLength = 102;
inline constexpr int kMaxFormats = 20;
inline constexpr int kCatalogEntries = 98;

struct FormatTable {
  int count = 0;
  int current = 7;
  std::string title = "          ";
  std::array<std::string, 91> codes;  // positions 1..90, one character (or empty)
  RecordFile file;
};

struct FieldCatalog {
  std::array<std::string, kCatalogEntries + 1> entry;  // 1..98
};

// The seven formats of a new field-driver file, as stored records.
std::string defaultDriverRecord(int n);

void openDriverFile(Module& m);        // without the existence test
void createDefaultFormats(Module& m);  // records 1..7
void countFormats(Module& m);
void loadCurrentFormat(Module& m);
// A change of the file waits for another run's lock of it; Esc gives the
// change up (the file and the format in memory stay as they were).
// storeCurrentFormat is false then.
bool storeCurrentFormat(Module& m);
void writeBlankFormat(Module& m);
void addFormat(Module& m);
void eraseCurrentFormat(Module& m);
void selectFormat(Module& m);
void loadOrRefuseCurrentFormat(Module& m);  // refused beyond the record count
void chooseStartingFormat(Module& m);       // MenuReentry steps 3, 5, 6, 7 (opens record files between)
// Record n as stored (102 bytes; NUL bytes beyond the end of the file).
std::string readDriverRecord(Module& m, int n);
// Title of record n as stored (10 characters); NUL bytes when not in the file.
std::string readFormatTitle(Module& m, int n);
void loadFieldCatalog(Module& m);

// The field-driver menu and editor (main-menu item 7).
void fieldDriverMenu(Module& m);

}  // namespace klg
