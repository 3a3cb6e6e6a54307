// Placeholder until the field slots land.
#include "db/slots.h"

#include "app/module.h"

namespace klg {

void clearSlots(FieldSlots& slots) {
  for (auto& s : slots.slot) s = " ";
}
void fillFromPed(Module&) {}
void fillFromGrp(Module&) {}
void fillFromAdr(Module&) {}

}  // namespace klg
