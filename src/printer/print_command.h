// What a print command ("|command") may be, and what it says when it fails.
#pragma once
#include <string>

namespace klg {

// 0 when the command's program exists and may be run, else the error code
// and, in `reason`, why ("lp: not found on PATH"). Only the program the
// shell would start first is looked for, and only when it can be told
// without the shell.
int commandStartCode(const std::string& command, std::string* reason = nullptr);

// UTF-8 text (a host path, a program's message) as CP437 screen text cut to
// the 79 columns of the message line.
std::string messageLine(const std::string& utf8);

// The last line a print command wrote to its error output (the file fd), as
// CP437 screen text cut to the 79 columns of the message line.
std::string lastErrorLine(int fd);

}  // namespace klg
