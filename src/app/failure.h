// Failure reporting: every failing file, disk or device step reports here,
// and one ordered table decides what the user sees and where the flow goes.
#pragma once

namespace klg {

struct Module;

// Every step that can fail, with the number the general error report shows.
// The first sixteen have rows of their own in the recovery table.
enum class Step : int {
  SurExistsAtLoadOffer = 1,
  SurRecordRead = 2,
  ArrExistsAtLoadOffer = 3,
  PedExistsAfterArrayLoad = 4,
  ProgInfoExists = 5,
  DbiExists = 6,
  LoadLinesRead = 7,
  PedExistsAtOpen = 8,
  NumberedFileExists = 9,
  Disk1MarkerExists = 10,
  DiskMarkerExists = 11,
  StartOutputCompressedCode = 12,
  StartModuleByCode = 13,
  OutputOpen = 14,
  SearchNumberTake = 15,
  DriverFileExists = 16,
  // Steps handled by the general rows only.
  SaveLinesWrite = 20,
  GrpFileOpen = 21,
  AdrFileOpen = 22,
  PedFileOpen = 23,
  PedRecordRead = 24,
  GrpRecordRead = 25,
  AdrRecordRead = 26,
  DriverFileOpen = 30,
  DriverRecordRead = 31,
  DriverRecordWrite = 32,
  DriverFileCreate = 33,
  OutputWrite = 40,
  OutputClose = 41,
  OutputStartCodes = 42,
  OutputPageEject = 43,
  OutputJobEnd = 44,
  ArrFileOpen = 50,
  ArrRecordRead = 51,
  ArrRecordWrite = 52,
  SurFileOpen = 53,
  SurFileDelete = 54,
  ArrFileDelete = 55,
  StartModulesMenu = 60,
};

// How the flow goes on when it stays at the failing step.
enum class Outcome {
  Retry,     // carry out the failing step again
  Continue,  // go on with the later step the table names
};

// Thrown to leave the current feature; caught by the top-level loop.
struct Unwind {
  enum class Kind { MenuReentry, Restart, EndModule, LeaveToModulesMenu };
  Kind kind;
};

// Looks the failure up in the recovery table, shows its message, and
// either returns (retry, later step) or throws Unwind.
Outcome reportFailure(Module& m, Step step, int code);

}  // namespace klg
