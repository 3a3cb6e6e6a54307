// The files of the pdf: printers: one new PDF file in a folder for each job.
#pragma once
#include <string>

namespace klg {

// Creates the folder when it is missing; 0 when it is a folder that can be
// written, else a printer fault and, in `reason`, why.
int preparePdfFolder(const std::string& folder, std::string* reason = nullptr);

// "LPT1-YYYYMMDD-HHMMSS": the date from the module's clock when it is set
// (MM-DD-YYYY), else the system's; the time of day from the system.
std::string pdfJobName(const std::string& device, const std::string& clockDate);

// Writes the PDF to a temporary name in the folder, then gives it the first
// free name of NAME.pdf, NAME-2.pdf, NAME-3.pdf ... without replacing any
// file. 0, kErrDiskFull when the disk is full, or a printer fault; nothing
// is left under a final name on failure.
int savePdfInFolder(const std::string& folder, const std::string& name, const std::string& pdf,
                    std::string* savedPath = nullptr);
// The same for any job's bytes, under NAME.EXT ("." and the extension).
// The file is created as every file of the module (0666 less the umask),
// flushed before its rename and the folder flushed after it. On failure
// `why` gets the errno of the step that failed.
int saveJobInFolder(const std::string& folder, const std::string& name, const std::string& ext,
                    const std::string& bytes, std::string* savedPath = nullptr,
                    int* why = nullptr);

}  // namespace klg
