/*
 * Copies the KLG_ environment variables into one Settings value; an unset variable reads as an
 * empty string, and workDir keeps its default.
 */
#include "platform/settings.h"

#include <cstdlib>

namespace klg {
namespace {
std::string env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}
}  // namespace

Settings settingsFromEnvironment() {
  Settings s;
  s.date = env("KLG_DATE");
  for (int i = 0; i < 26; ++i) s.drives[i] = env(std::string("KLG_DRIVE_") + char('A' + i));
  s.lpt1 = env("KLG_LPT1");
  s.lpt2 = env("KLG_LPT2");
  s.paper = env("KLG_PAPER");
  return s;
}

}  // namespace klg
