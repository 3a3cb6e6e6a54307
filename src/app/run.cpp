/*
 * Runs the module in passes and turns the exceptions that end a pass into a result. Inside a pass,
 * a return to the menu is caught close by and the menu starts again; the other kinds end the pass,
 * and a restart begins a new one. A started program and an exhausted key script pass through to
 * runModule.
 */
#include <memory>

#include "app/failure.h"
#include "app/module.h"
#include "app/startup.h"
#include "app/switching.h"

namespace klg {
namespace {

enum class Next { Restart, Done };

// One pass from start-up; leaves by a program start, an end or a restart.
Next runOnce(Platform& platform, RunResult& result) {
  // A new Module for each pass drops all settings and open state of the last one; only the
  // Platform lives on across a restart.
  auto m = std::make_unique<Module>(platform);
  try {
    try {
      if (!startUp(*m)) {
        result.status = 0;
        return Next::Done;
      }
    } catch (const Unwind& u) {
      if (u.kind != Unwind::Kind::MenuReentry) throw;
    }
    for (;;) {
      try {
        menuReentry(*m);
      } catch (const Unwind& u) {
        if (u.kind != Unwind::Kind::MenuReentry) throw;
      }
    }
  } catch (const Unwind& u) {
    switch (u.kind) {
      case Unwind::Kind::Restart: return Next::Restart;
      case Unwind::Kind::EndModule:
        endModuleScreen(*m);
        result.status = 0;
        return Next::Done;
      case Unwind::Kind::LeaveToModulesMenu:
        // Needs its own try, because the ModuleEnded handler below does not cover exceptions
        // thrown inside this handler.
        try {
          leaveToModulesMenu(*m);
        } catch (const ModuleEnded& e) {
          result.status = e.status;
        }
        return Next::Done;
      case Unwind::Kind::MenuReentry: break;
    }
  } catch (const ModuleEnded& e) {
    result.status = e.status;
    return Next::Done;
  }
  return Next::Done;
}

}  // namespace

RunResult runModule(Platform& platform) {
  RunResult result;
  try {
    while (runOnce(platform, result) == Next::Restart) {
    }
  } catch (const ProgramStarted& started) {
    result.status = 0;
    result.startedProgram = started.name;
    result.startedPath = started.path;
    return result;
  } catch (const ScriptEnded&) {
    result.status = 3;
  }
  platform.console.backend->finish(platform.console.screen);
  return result;
}

}  // namespace klg
