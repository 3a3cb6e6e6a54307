// What the terminfo database says about the user's terminal.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/screen/console.h"

namespace klg {

struct TerminalDescription {
  // Escape sequences of the cursor, editing and function keys, each with the
  // PC key it stands for.
  std::vector<std::pair<std::string, Key>> keys;
  // The alternate character set: acsc pairs (line-drawing name, character
  // to send) and the strings that switch it on, off and enable it.
  std::string acsc, smacs, rmacs, enacs;
};

// Reads the terminfo entry of `term` (the value of TERM, or null) for the
// terminal on fd. False and a message in *error for a terminal the module
// cannot draw on: TERM unset, not in the database, or without cursor
// addressing.
bool describeTerminal(const char* term, int fd, TerminalDescription& out, std::string& error);

}  // namespace klg
