// Start-up, and the way back into the main menu.
#pragma once

namespace klg {

struct Module;

// From a bare screen to the settings of the run, on a module state just
// made; false when the date-stamp check failed and the module has ended.
bool startUp(Module& m);
// Output settings reset, array offer, files opened, format chosen, main menu.
[[noreturn]] void menuReentry(Module& m);

}  // namespace klg
