// Output settings, printer codes and the one output channel of all products.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "printer/devices.h"

namespace klg {

struct Module;

struct OutputSettings {
  bool compressed = false;
  bool mode2 = false;
  bool mode3 = false;
  bool lines88 = true;
  bool toFile = false;
  bool printer2 = false;
  bool eject85 = true;
  bool toScreen = false;
};

enum class OutputPurpose { Listing, SurnameIndex };

struct OutputState {
  OutputSettings sw;
  std::array<std::string, 12> codes;  // PrinterCodes lines 1..11
  std::string mode2Name, mode3Name;
  int codeFileIndex = 9;              // kFilePtrCode1 or kFilePtrCode2
  OutputPurpose purpose = OutputPurpose::Listing;
  int outputFileKind = 5;             // 5 numbered files, 6 the .SUR file
  std::string destination;
  bool appendRequest = false;
  int fileNumber = 1;
  int lineWidth = 0;
  int pageEjectLine = 85;
  std::string listingStartFlag;       // "A" when a listing starts
  std::string printerCodesSent = "0";
  int pageLine = 0;
  int pageNumber = 0;
  OutputChannel channel;
};

// Start-up: printer default, compressed default, then the codes.
void setUpPrinter(Module& m);
void loadPrinterCodes(Module& m);
void resetOutputSettings(Module& m);
// The output settings screen; returns with the channel open.
void outputSettingsScreen(Module& m, OutputPurpose purpose);
void startOutput(Module& m);
// The page-eject code; the page, and all before it, then goes to the
// printer or the file.
void pageEject(Module& m);
// The page-eject code between two pages of a run: a printer gets the page
// at once as at every page eject, a file only with the run's later bytes
// (at the latest at the run's last page eject).
void pageBreak(Module& m);
void resetPrinter(Module& m);
// Writes to the channel; a failure goes to the recovery table.
void outputWrite(Module& m, std::string_view bytes);
void outputLine(Module& m, const std::string& text);  // text + CR LF
// The bytes put where a file channel keeps what it has not yet written, to
// be changed there in place, then the first `used` of them taken with
// outputTake as outputWrite takes them; nullptr where the channel is no
// file (use outputWrite).
char* outputRoom(Module& m, std::string_view bytes);
void outputTake(Module& m, size_t used);
void closeOutput(Module& m);
// Every product ends here: a printer's job ends, so that a print command
// gets its end of input now and its failure is reported with the product.
void endProduct(Module& m);
// A run of a product that prints is a print job of its own: a printer's
// job ends with the run's last page eject (a file stays one product).
void endPrinterJob(Module& m);
// The name the printer's job goes by: the database, the product ("PED
// listing", "surname index") and the date.
void setJobTitle(Module& m, const std::string& product);

// Compressed print together with the third mode on a printer that cannot mix them.
bool compressedModeConflict(const Module& m);
// 66 lines per page with the page eject after 85 lines.
bool pageLengthConflict(const Module& m);
// The output file the screen names: "PRINTSPC.n", or the .SUR path.
std::string outputFileName(const Module& m);
// The first free numbered output file in the database directory, or "" when
// PRINTSPC.1 to PRINTSPC.999 all exist.
std::string freeNumberedFile(Module& m);
// Item 9 of the surname index: the .SUR file on another drive, or back.
void driveRedirection(Module& m);

}  // namespace klg
