// The field search: menu, layout screens, dialog and scan.
#pragma once
#include <cstdint>
#include <string>

namespace klg {

struct Module;

struct SearchRequest {
  int file = 1;  // 1 PED, 2 GRP, 3 ADR
  int16_t start = 0;
  bool numeric = false;
  std::string useArray = "N";
  std::string caseBlind = "N";
  std::string argument;
  int16_t argLength = 0;
  int16_t number = 0;
  std::string test = "EQ";
  std::string confirmed;
};

void searchMenu(Module& m);

}  // namespace klg
