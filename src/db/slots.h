// The 90 printable field slots filled from one record set.
#pragma once
#include <array>
#include <string>

namespace klg {

struct Module;

struct FieldSlots {
  std::array<std::string, 91> slot;  // slots 1..90
};

void clearSlots(FieldSlots& slots);
// Each filler works on its file's record buffer.
void fillFromPed(Module& m);
void fillFromGrp(Module& m);
void fillFromAdr(Module& m);

}  // namespace klg
