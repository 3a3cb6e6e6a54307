// All state of one run of the module, in one place.
#pragma once
#include <string>

#include "app/config.h"
#include "console/keyentry.h"
#include "db/records.h"
#include "db/slots.h"
#include "drivers/formats.h"
#include "output/output.h"
#include "platform/platform.h"
#include "search/search.h"
#include "selection/search_array.h"
#include "surname/surname.h"

namespace klg {

struct Module {
  explicit Module(Platform& platform) : pf(platform) {}
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  Platform& pf;
  KeyState key;
  Config cfg;
  RecordFiles db;
  FieldSlots slots;
  SearchArray arr;
  SearchRequest search;
  FormatTable fmt;
  FieldCatalog cat;
  OutputState out;
  SurnameState sur;
  int listingType = 0;  // 3 PED with linked GRP and ADR, 4 GRP only, 5 ADR only

  Console& console() { return pf.console; }
  Screen& screen() { return pf.console.screen; }
  const Screen& screen() const { return pf.console.screen; }
  const Settings& settings() const { return pf.settings; }
};

// What a run ended with.
struct RunResult {
  int status = 0;               // process exit status
  std::string startedProgram;   // the program that replaced the module, if any
  std::string startedPath;      // its executable
};

// Runs the module from start-up to its end (restarts included).
RunResult runModule(Platform& platform);

}  // namespace klg
