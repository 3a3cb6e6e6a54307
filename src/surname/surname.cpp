// Placeholder until the surname index lands.
#include "surname/surname.h"

#include "app/module.h"

namespace klg {
void surnameIndexMenu(Module&) {}
}  // namespace klg
