// The bodies of the fuzz harnesses: one plain function for every reader of
// outside bytes. libFuzzer calls them from harness.cpp; the regression test
// of the normal build runs the kept inputs and seeds through the same
// functions.
//
// Each function ends normally for every input. Whatever the module counts as
// a normal end (leaving a feature, the end of the key script, a program
// start, the end of the module) is caught inside; a broken rule of the
// module's files or screens is thrown as Finding, and anything else that
// escapes, or a sanitizer report, is a finding too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace klgfuzz {

// A rule of the module that an input broke.
struct Finding : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Record files: recordRead, fieldText, fieldInt16 and the field-slot fillers.
void fuzzRecords(const uint8_t* data, size_t size);
// The field-driver file: counting, loading, titles, the starting format.
void fuzzDrivers(const uint8_t* data, size_t size);
// The field catalogue built from KLGSPCFT.KLG.
void fuzzCatalog(const uint8_t* data, size_t size);
// readLines on a file and a count, and the line write-back.
void fuzzLines(const uint8_t* data, size_t size);
// readNumber, readInteger and readInt16 on a text.
void fuzzNumbers(const uint8_t* data, size_t size);
// A whole run on a damaged PROGINFO.KLG or .DBI file, with keys.
void fuzzStartup(const uint8_t* data, size_t size);
// The array-load offer building from a .SUR file.
void fuzzSurLoad(const uint8_t* data, size_t size);
// The array-load offer loading an .ARR file, and saving it again.
void fuzzArrLoad(const uint8_t* data, size_t size);
// A printer-code file: loading it and the start-of-output codes.
void fuzzPrinterCodes(const uint8_t* data, size_t size);
// The key-script parser.
void fuzzKeyScript(const uint8_t* data, size_t size);
// The terminal key decoder.
void fuzzKeyDecoder(const uint8_t* data, size_t size);
// The printer stream interpreter behind the PDF printer.
void fuzzPrinterStream(const uint8_t* data, size_t size);
// The GEDCOM export of the three record files.
void fuzzGedcom(const uint8_t* data, size_t size);

struct Target {
  const char* name;  // the folder of its seeds and kept inputs
  void (*run)(const uint8_t*, size_t);
};
inline constexpr Target kTargets[] = {
    {"records", fuzzRecords},         {"drivers", fuzzDrivers},
    {"catalog", fuzzCatalog},         {"lines", fuzzLines},
    {"numbers", fuzzNumbers},         {"startup", fuzzStartup},
    {"surload", fuzzSurLoad},         {"arrload", fuzzArrLoad},
    {"printercodes", fuzzPrinterCodes}, {"keyscript", fuzzKeyScript},
    {"keydecoder", fuzzKeyDecoder},   {"printerstream", fuzzPrinterStream},
    {"gedcom", fuzzGedcom},
};

}  // namespace klgfuzz
