// What a print command ("|command") may be, and what it says when it fails.
#pragma once
#include <cstddef>
#include <string>

namespace klg {

// 0 when the command's program exists and may be run, else the error code
// and, in `reason`, why ("lp: not found on PATH"). Only the program the
// shell would start first is looked for, and only when it can be told
// without the shell.
int commandStartCode(const std::string& command, std::string* reason = nullptr);

// How a print command that failed without a word ended, for the line under
// the printer fault: "lp: exit status 1", "lp: killed by signal 9", or, for
// one that ended well but left some of its job unread, "ended before
// reading its job"; empty for a command that ended well and read it all.
// `status` is its wait status. The command goes by its program where the
// line is one simple command, else by "print command".
std::string commandEnding(const std::string& command, int status, bool unread);
// The signal that ended a print command (directly, or the program its
// shell ran), else 0: such an end is said before anything it wrote.
int endingSignal(int status);

// The columns of the message line under a printer fault.
inline constexpr size_t kFailureColumns = 79;

// UTF-8 text (a host path, a program's message) as CP437 screen text cut to
// the 79 columns of the message line.
std::string messageLine(const std::string& utf8);

// The last line a print command wrote to its error output (the file fd), as
// CP437 screen text cut to the 79 columns of the message line.
std::string lastErrorLine(int fd);

}  // namespace klg
