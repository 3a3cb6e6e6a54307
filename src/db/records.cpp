#include "db/records.h"

#include <cstring>

#include "app/failure.h"
#include "app/module.h"
#include "platform/errors.h"
#include "platform/files/files.h"

namespace klg {

int recordLength(DbFile file) {
  switch (file) {
    case DbFile::Ped: return kPedLength;
    case DbFile::Grp: return kGrpLength;
    case DbFile::Adr: return kAdrLength;
  }
  return 0;
}

uint8_t* recordBuffer(Module& m, DbFile file) {
  switch (file) {
    case DbFile::Ped: return m.db.pedBuf.data();
    case DbFile::Grp: return m.db.grpBuf.data();
    case DbFile::Adr: return m.db.adrBuf.data();
  }
  return nullptr;
}

const uint8_t* recordBuffer(const Module& m, DbFile file) {
  // The cast is harmless because the other overload only takes an address and changes nothing.
  return recordBuffer(const_cast<Module&>(m), file);
}

int16_t recordCount(const Module& m, DbFile file) {
  switch (file) {
    case DbFile::Ped: return m.cfg.pedCount;
    case DbFile::Grp: return m.cfg.grpCount;
    case DbFile::Adr: return m.cfg.adrCount;
  }
  return 0;
}

RecordFile& recordFile(Module& m, DbFile file) {
  switch (file) {
    case DbFile::Ped: return m.db.ped;
    case DbFile::Grp: return m.db.grp;
    case DbFile::Adr: return m.db.adr;
  }
  return m.db.ped;
}

namespace {

// A missing GRP or ADR file reads as empty records; the module never
// writes the record files, so they are opened for reading only.
void openOne(Module& m, const std::string& name, int length, RecordFile& file, Step step) {
  // Left normally only with the file open. `name` refers to the string in `m.cfg`, so each try
  // reads it afresh.
  for (;;) {
    int code = recordOpenReadOnly(m.settings(), name, length, file);
    if (code == 0) {
      file.readAhead = m.db.readAhead;
      return;
    }
    reportFailure(m, step, code);
  }
}

}  // namespace

void openRecordFiles(Module& m) {
  // Closing first lets this be called again to reopen under the names now configured.
  closeRecordFiles(m);
  if (!fileExists(m.settings(), m.cfg.pedName))
    reportFailure(m, Step::PedExistsAtOpen, kErrFileNotFound);
  openOne(m, m.cfg.pedName, kPedLength, m.db.ped, Step::PedFileOpen);
  openOne(m, m.cfg.grpName, kGrpLength, m.db.grp, Step::GrpFileOpen);
  openOne(m, m.cfg.adrName, kAdrLength, m.db.adr, Step::AdrFileOpen);
}

void closeRecordFiles(Module& m) {
  recordClose(m.db.ped);
  recordClose(m.db.grp);
  recordClose(m.db.adr);
}

void readRecord(Module& m, DbFile file, long n) {
  Step step = file == DbFile::Ped ? Step::PedRecordRead
              : file == DbFile::Grp ? Step::GrpRecordRead
                                    : Step::AdrRecordRead;
  for (;;) {
    int code = recordRead(recordFile(m, file), n, recordBuffer(m, file));
    if (code == 0) return;
    reportFailure(m, step, code);
  }
}

int viewRecord(Module& m, DbFile file, long n, const uint8_t*& rec) {
  RecordFile& f = recordFile(m, file);
  if (const uint8_t* held = recordInRecentBlock(f, n)) {
    rec = held;
    return 0;
  }
  return recordView(f, n, recordBuffer(m, file), rec);
}

const uint8_t* lookAtRecord(Module& m, DbFile file, long n) {
  const uint8_t* rec = nullptr;
  if (viewRecord(m, file, n, rec) == 0) return rec;
  readRecord(m, file, n);
  return recordBuffer(m, file);
}

void keepInBuffer(Module& m, DbFile file, const uint8_t* rec) {
  uint8_t* buffer = recordBuffer(m, file);
  if (rec && rec != buffer) std::memcpy(buffer, rec, static_cast<size_t>(recordLength(file)));
}

// Position 8 with length 30 takes rec[7] to rec[36], blanks included. The caller keeps the range
// inside the record.
std::string fieldText(const uint8_t* rec, int pos, int len) {
  return std::string(reinterpret_cast<const char*>(rec + pos - 1), static_cast<size_t>(len));
}


}  // namespace klg
