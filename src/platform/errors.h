// Error codes of the module's failure table, and how host errors map onto them.
#pragma once

namespace klg {

// Codes the recovery table tests.
inline constexpr int kErrDeviceFault = 25;
inline constexpr int kErrOutOfPaper = 27;
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrDiskFull = 61;
inline constexpr int kErrReadPastEnd = 62;
inline constexpr int kErrBadRecordNumber = 63;
inline constexpr int kErrDiskNotReady = 71;
// Fixed codes for the other host errors; only the general report shows them.
inline constexpr int kErrOverflow = 6;
inline constexpr int kErrDeviceIo = 57;
inline constexpr int kErrFileAlreadyOpen = 55;
inline constexpr int kErrFileExists = 58;
inline constexpr int kErrTooManyFiles = 67;
inline constexpr int kErrPermissionDenied = 70;
inline constexpr int kErrPathFileAccess = 75;
inline constexpr int kErrPathNotFound = 76;
inline constexpr int kErrBadFileName = 64;

// Maps an errno value onto the table above.
int errorCodeFromErrno(int err);

}  // namespace klg
