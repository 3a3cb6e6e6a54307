// Placeholder until the record listings land.
#include "listing/listing.h"

#include "app/module.h"

namespace klg {
void listingRoutine(Module&) {}
}  // namespace klg
