#include "platform/settings.h"

#include <unistd.h>

#include <cstring>
#include <string_view>

namespace klg {
namespace {

// The setting a variable's name (after "KLG_") gives, and its place among
// them; nullptr for a name that gives none.
std::string* settingOf(Settings& s, std::string_view name, int& place) {
  if (name.size() == 7 && name.substr(0, 6) == "DRIVE_" && name[6] >= 'A' && name[6] <= 'Z') {
    place = name[6] - 'A';
    return &s.drives[static_cast<size_t>(place)];
  }
  place = 26;
  if (name == "DATE") return &s.date;
  ++place;
  if (name == "LPT1") return &s.lpt1;
  ++place;
  if (name == "LPT2") return &s.lpt2;
  ++place;
  if (name == "PAPER") return &s.paper;
  return nullptr;
}

}  // namespace

Settings settingsFromEnvironment() {
  Settings s;
  // One pass over the environment instead of a getenv for each of the 30
  // names; a name given twice counts at its first entry, as with getenv.
  unsigned long taken = 0;
  for (char** e = environ; e && *e; ++e) {
    const char* entry = *e;
    if (std::strncmp(entry, "KLG_", 4) != 0) continue;
    const char* equals = std::strchr(entry, '=');
    if (!equals) continue;
    int place = 0;
    std::string_view name(entry + 4, static_cast<size_t>(equals - entry - 4));
    std::string* setting = settingOf(s, name, place);
    if (!setting || (taken >> place & 1) != 0) continue;
    taken |= 1ul << place;
    *setting = equals + 1;
  }
  return s;
}

}  // namespace klg
