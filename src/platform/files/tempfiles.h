// The one temporary file the module writes at a time, and the signals that
// must not leave it behind.
#pragma once

namespace klg {

// A write that replaces a file names its temporary here while it exists,
// so that a signal that ends the module removes it. One at a time.
void temporaryInUse(const char* path);
void temporaryDone();

// Once per process, before the console back end: a write past a file-size
// limit fails with EFBIG (reported like a full disk) instead of killing the
// module, and the signals that end it first remove the temporary file. The
// previous handlers (the terminal's, when it came first) still run.
void installSignalHandling();

}  // namespace klg
