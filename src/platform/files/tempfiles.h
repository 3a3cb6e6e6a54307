// The temporary files the module writes, and the signals that must not
// leave them behind.
#pragma once

namespace klg {

// Files a signal that ends the module must take away (a replacement's
// temporary, a PDF not yet under its name, a numbered output file not yet
// complete), a few at once: the slot, or -1 when none is free (the file
// then stays).
int temporaryAdd(const char* path);
// The file is no longer the signal's to remove; slot -1 does nothing.
void temporaryRemove(int slot);

// A print command's process group while its job runs (0: none). It runs
// apart from the module's signals, so a signal that ends the module ends it
// too: a job cut short must not be printed half-done.
void commandGroupInUse(int pgid);

// Whether a child process has ended (it is left to be waited for), or is
// no child to wait for.
bool childEnded(int pid);

// How long a print command is given to end when asked before it is killed.
inline constexpr int kCommandGraceMs = 300;
// Ends the whole process group of a print command whose leader is pgid: a
// friendly request first (SIGTERM), then, once the leader has ended or
// after kCommandGraceMs, what cannot be refused (SIGKILL), so that none of
// it outlives the job. The leader is left to be waited for. Safe in a
// signal handler: the signals that end the module use it too.
void endCommandGroup(int pgid);

// Once per process, before the console back end: a write past a file-size
// limit fails with EFBIG (reported like a full disk) instead of killing the
// module, and the signals that end it first remove the temporary files. The
// previous handlers (the terminal's, when it came first) still run.
void installSignalHandling();

}  // namespace klg
