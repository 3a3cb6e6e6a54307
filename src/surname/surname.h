// The surname index (main-menu item 1).
#pragma once
#include <cstdint>

namespace klg {

struct Module;

struct SurnameState {
  int include = 1;  // 1 middle name and birth date, 2 user-defined person field
  int16_t startDefault = 1;
  int16_t endDefault = 0;
};

void surnameIndexMenu(Module& m);

}  // namespace klg
