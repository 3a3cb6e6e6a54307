// The PED, GRP and ADR record files: one buffer per file, read by number.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/files/files.h"

namespace klg {

struct Module;

enum class DbFile { Ped = 1, Grp = 2, Adr = 3 };

inline constexpr int kPedLength = 218;
inline constexpr int kGrpLength = 281;
inline constexpr int kAdrLength = 235;

struct RecordFiles {
  RecordFile ped, grp, adr;
  std::array<uint8_t, kPedLength> pedBuf{};
  std::array<uint8_t, kGrpLength> grpBuf{};
  std::array<uint8_t, kAdrLength> adrBuf{};
  // Read-ahead of the three files, applied at every opening; 0 reads one
  // record at a time.
  long readAhead = kRecordReadAhead;
};

int recordLength(DbFile file);
// The buffer of a file and its record count from the .DBI file.
uint8_t* recordBuffer(Module& m, DbFile file);
const uint8_t* recordBuffer(const Module& m, DbFile file);
int16_t recordCount(const Module& m, DbFile file);

// The open file of the three.
RecordFile& recordFile(Module& m, DbFile file);

// Opens the three files in order (PED with its existence test).
void openRecordFiles(Module& m);
void closeRecordFiles(Module& m);
// Replaces the file's buffer with record n; failures go to the recovery table.
void readRecord(Module& m, DbFile file, long n);
// Record n without taking it into the buffer where its block holds it:
// 0 and the record's bytes, valid until the file's next read, or the error
// code, for the caller to report once it has the screen in order (through
// readRecord, which reads again).
int viewRecord(Module& m, DbFile file, long n, const uint8_t*& rec);
// Record n looked at where its block holds it, else read into the buffer
// (failures go to the recovery table).
const uint8_t* lookAtRecord(Module& m, DbFile file, long n);
// Copies a record looked at into the file's buffer, which then holds it as
// if it had been read there: a run that looks at its records in their
// blocks ends with the buffers as a run that reads them.
void keepInBuffer(Module& m, DbFile file, const uint8_t* rec);

// Field access by 1-based position, as on the layout screens.
inline bool recordIsEmpty(const uint8_t* rec) { return rec[0] == 0; }
std::string fieldText(const uint8_t* rec, int pos, int len);
inline int16_t fieldInt16(const uint8_t* rec, int pos) {
  return static_cast<int16_t>(static_cast<uint16_t>(rec[pos - 1] | (rec[pos] << 8)));
}

}  // namespace klg
