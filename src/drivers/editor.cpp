// Placeholder until the field-driver menu lands.
#include "app/module.h"
#include "drivers/formats.h"

namespace klg {
void fieldDriverMenu(Module&) {}
}  // namespace klg
