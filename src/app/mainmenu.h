// The main menu: the banner, seven items and the way out.
#pragma once

namespace klg {

struct Module;

[[noreturn]] void mainMenu(Module& m);
void drawMainMenu(Module& m);

}  // namespace klg
