// Placeholder until the field search lands.
#include "search/search.h"

#include "app/module.h"

namespace klg {
void searchMenu(Module&) {}
}  // namespace klg
