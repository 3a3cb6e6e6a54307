// Run-wide settings taken from the environment once, so that tests can set
// them per run without touching the environment.
#pragma once
#include <array>
#include <string>

namespace klg {

struct Settings {
  std::string date;                    // KLG_DATE, MM-DD-YYYY; empty: system date
  std::array<std::string, 26> drives;  // KLG_DRIVE_A .. KLG_DRIVE_Z
  std::string lpt1, lpt2;              // KLG_LPT1, KLG_LPT2: a path or "|command"
  std::string paper;                   // KLG_PAPER: the PDF printers' paper
  std::string workDir = ".";           // the current directory of the module
};

Settings settingsFromEnvironment();

}  // namespace klg
