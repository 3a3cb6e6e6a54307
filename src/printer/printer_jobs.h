// The jobs of each kind of printer target: a device or capture file, a print
// command, a folder of PDF files, a command that takes PDF files.
#pragma once
#include <string_view>

#include "printer/devices.h"

namespace klg {

// A destination written in place (a device, a capture file, a new numbered
// file): what a failed job cuts it back to, and taking a numbered file's
// failed job back out.
void markJobStart(OutputChannel& ch, bool created);
void undoJob(OutputChannel& ch);

// The printer's checks when it is opened (a device or capture file is
// opened then); a failure says why in failureText.
int printerOpen(OutputChannel& ch);
// One job-begin and one job-end routine per kind of printer target.
int printJobBegin(OutputChannel& ch);
int printJobEnd(OutputChannel& ch);
// Hands bytes of the job to the device or the print command.
int printerSend(OutputChannel& ch, std::string_view bytes);
// A failed job: a print command is ended and its job kept, a capture file
// loses what this run wrote of the job, its lock is let go.
void printerDrop(OutputChannel& ch);

// A print command's end of input, then its exit; a failure keeps its last
// error line and the job. `code` is what the job has met so far.
int commandFinish(OutputChannel& ch, int code);

}  // namespace klg
