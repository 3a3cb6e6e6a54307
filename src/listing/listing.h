// Record listings: the listing routine and the format engine.
#pragma once

namespace klg {

struct Module;

// Main-menu items 3, 4 and 5 after the output settings screen.
void listingRoutine(Module& m);

}  // namespace klg
