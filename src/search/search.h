// The field search: menu, layout screens, dialog and scan.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace klg {

struct Module;

inline constexpr int kSearchPed = 1, kSearchGrp = 2, kSearchAdr = 3;

struct SearchRequest {
  int file = kSearchPed;  // 1 PED, 2 GRP, 3 ADR
  int16_t start = 0;
  bool numeric = false;
  std::string useArray = "N";
  std::string caseBlind = "N";
  std::string argument;  // after confirmation of a numeric request: number, 2 bytes LE
  int16_t argLength = 0;
  int16_t number = 0;
  std::string test = "EQ";
  std::string confirmed;
};

// Main-menu item 2; returns to the main menu on Esc.
void searchMenu(Module& m);

// The lines of a file's layout screen, as shown from row 1.
std::vector<std::string> layoutLines(const Module& m, int file);
// Whether a starting position of the file holds a 2-byte record number.
bool numericPosition(int file, int start);

// One confirmed request (m.search) over the file or the current array.
void runScan(Module& m);

// The alphabetic test of the scan: compared against the argument, as bytes.
bool textMatches(std::string_view compared, std::string_view argument, std::string_view test);
bool numberMatches(int16_t found, int16_t number, std::string_view test);

// The children test of GRP position 234 over the 20 child numbers; on
// return `found` holds the child the table names.
bool childrenMatch(const int16_t (&children)[20], int16_t number, std::string_view test,
                   int16_t& found);

}  // namespace klg
