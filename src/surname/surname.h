// The surname index (main-menu item 1).
#pragma once
#include <cstdint>
#include <string>

namespace klg {

struct Module;

struct SurnameState {
  int include = 1;  // 1 middle name and birth date, 2 user-defined person field
  int16_t startDefault = 1;
  int16_t endDefault = 0;
};

void surnameIndexMenu(Module& m);

// One index line of 80 characters (no line end) for a person record.
std::string surnameIndexLine(const uint8_t* pedRecord, long recordNumber, int include);
// A number right-aligned in five columns; below -9999 (and above 99999,
// which no record holds) it is "%" and the last four digits, so that the
// line keeps its columns.
std::string surnameNumberColumns(long value);

}  // namespace klg
