// Leaving the module: the exit prompt, module codes and disk prompts.
#pragma once
#include <string>

namespace klg {

struct Module;

// After Esc on the main menu; returns into the module or leaves it.
[[noreturn]] void exitPrompt(Module& m);
// Starts the program of a two-letter module code; returns when none matched.
void switchModule(Module& m, const std::string& text);
// Asks for the module disk of ProgramInfo line n; returns the path prefix.
std::string diskPrompt(Module& m, int line);
// Colours 7 on 0, border 0, cleared screen.
void endModuleScreen(Module& m);
// Starts KLGMMENU; when even that fails, reports it once and ends the run.
[[noreturn]] void leaveToModulesMenu(Module& m);

// Thrown when the module ends without another program: the exit status.
struct ModuleEnded {
  int status;
};

}  // namespace klg
