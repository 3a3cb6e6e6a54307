// Starting another module program, which replaces this one.
#pragma once
#include <memory>
#include <string>

#include "platform/screen/console.h"
#include "platform/settings.h"

namespace klg {

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  // Starts program `name` (no extension) from the folder of the DOS path
  // prefix (empty: the working directory). Returns only on failure, with an
  // error code (kErrFileNotFound when there is no such program).
  virtual int start(const Settings& settings, Console& console, const std::string& prefix,
                    const std::string& name) = 0;
};

// The executable in the prefix's folder whose name is `name`: as written
// where that is one, else case-blind, with or without one extension; empty
// when there is none.
std::string findProgram(const Settings& settings, const std::string& prefix,
                        const std::string& name);

// Restores the terminal, writes the last frame, then execs the program.
std::unique_ptr<ProgramStarter> makeExecStarter();

// For tests running the module in-process: ends the run by throwing
// ProgramStarted once the program is found.
struct ProgramStarted {
  std::string name;
  std::string path;
};
std::unique_ptr<ProgramStarter> makeRecordingStarter();

}  // namespace klg
