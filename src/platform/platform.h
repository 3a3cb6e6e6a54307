// Everything the module gets from its host, gathered for one run.
#pragma once
#include <memory>

#include "platform/clock.h"
#include "platform/screen/console.h"
#include "platform/programstart.h"
#include "platform/settings.h"

namespace klg {

struct Platform {
  Settings settings;
  Console console;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<ProgramStarter> starter;
};

}  // namespace klg
