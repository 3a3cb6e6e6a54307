/*
 * Checks reading of the database files by record number, counted from 1, into one buffer per file,
 * with zero bytes where a file has no data. Opened gives a module whose file names are set by
 * hand; openRecordFiles must then run before readRecord. A number below 1 does not return to the
 * caller but throws Unwind. The last test needs no files and decodes fields from a byte array.
 */
#include <gtest/gtest.h>

#include "app/failure.h"
#include "console/text.h"
#include "db/records.h"
#include "support/e2e.h"

namespace {

using namespace klgtest;

// A module opened on a sample installation, as MenuReentry leaves it.
struct Opened {
  // The single <Enter> answers the message about a bad record number.
  Opened() : sm("<Enter>", inst.dir.path) {
    klg::Module& m = sm.m();
    m.cfg.pedName = "SAMPLE.PED";
    m.cfg.grpName = "SAMPLE.GRP";
    m.cfg.adrName = "SAMPLE.ADR";
    m.cfg.pedCount = 60;
  }
  // Declared before sm, whose initializer needs the path of inst.
  Install inst;
  ScriptedModule sm;
};

TEST(RecordFiles, RecordsReadByNumberAndPastTheEnd) {
  Opened o;
  klg::Module& m = o.sm.m();
  std::string ped = readFile(o.inst.file("SAMPLE.PED"));
  ASSERT_EQ(ped.size() % 218, 0u);
  long records = static_cast<long>(ped.size() / 218);
  klg::openRecordFiles(m);
  klg::readRecord(m, klg::DbFile::Ped, 2);
  // Person records are 218 bytes, so record 2 starts at byte 218.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.db.pedBuf.data()), 218), ped.substr(218, 218));
  EXPECT_EQ(klg::fieldInt16(m.db.pedBuf.data(), 6), 2);
  // The buffer still holds record 2 here, so the zero bytes expected next also show that a read
  // past the end clears old data.
  klg::readRecord(m, klg::DbFile::Ped, records + 1);
  EXPECT_TRUE(klg::recordIsEmpty(m.db.pedBuf.data()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.db.pedBuf.data()), 218), std::string(218, '\0'));
  // Reading one file leaves the other buffers alone.
  klg::readRecord(m, klg::DbFile::Grp, 1);
  std::string grp = readFile(o.inst.file("SAMPLE.GRP"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.db.grpBuf.data()), 281), grp.substr(0, 281));
  EXPECT_TRUE(klg::recordIsEmpty(m.db.pedBuf.data()));
}

TEST(RecordFiles, APartialLastRecordIsPaddedWithZeroBytes) {
  Opened o;
  klg::Module& m = o.sm.m();
  // Leaves 318 bytes: one whole record and 100 bytes of the second, so 218 - 100 = 118 zero bytes
  // must follow.
  std::string ped = readFile(o.inst.file("SAMPLE.PED")).substr(0, 218 + 100);
  writeFile(o.inst.file("SAMPLE.PED"), ped);
  klg::openRecordFiles(m);
  klg::readRecord(m, klg::DbFile::Ped, 2);
  std::string got(reinterpret_cast<char*>(m.db.pedBuf.data()), 218);
  EXPECT_EQ(got, ped.substr(218) + std::string(118, '\0'));
}

TEST(RecordFiles, MissingGroupAndAddressFilesReadAsEmptyAndAreNotCreated) {
  Opened o;
  klg::Module& m = o.sm.m();
  std::remove(o.inst.file("SAMPLE.GRP").c_str());
  std::remove(o.inst.file("SAMPLE.ADR").c_str());
  klg::openRecordFiles(m);
  klg::readRecord(m, klg::DbFile::Grp, 1);
  klg::readRecord(m, klg::DbFile::Adr, 3);
  EXPECT_TRUE(klg::recordIsEmpty(m.db.grpBuf.data()));
  EXPECT_TRUE(klg::recordIsEmpty(m.db.adrBuf.data()));
  EXPECT_FALSE(exists(o.inst.file("SAMPLE.GRP")));
}

TEST(RecordFiles, ARecordNumberBelowOneReturnsToTheMainMenu) {
  for (long n : {0L, -1L, -32768L}) {
    SCOPED_TRACE(n);
    Opened o;
    klg::Module& m = o.sm.m();
    klg::openRecordFiles(m);
    // The message starts in the row below the cursor, hence rows 6 and 7.
    klg::locate(m, 5, 1);
    try {
      klg::readRecord(m, klg::DbFile::Grp, n);
      // FAIL() leaves the test, so this is reached only if readRecord returns normally.
      FAIL() << "no recovery";
    } catch (const klg::Unwind& u) {
      EXPECT_EQ(u.kind, klg::Unwind::Kind::MenuReentry);
    }
    EXPECT_EQ(klg::screenRowText(m.screen(), 6).substr(0, 52),
              "TRYING TO LOAD BAD RECORD NUMBER. Re-check pointers.");
    EXPECT_EQ(klg::screenRowText(m.screen(), 7).substr(0, 14), "Press <Enter> ");
    EXPECT_EQ(m.screen().beeps, 1);
  }
}

TEST(RecordFiles, FieldsAreRawBytesAndSigned16BitNumbers) {
  // Positions count from 1 and the low byte comes first: bytes 5 and 6, 00 80, give 0x8000, which
  // is -32768 as a signed number, and bytes 7 and 8, 34 12, give 0x1234. Text is copied unchanged,
  // even the byte FF.
  uint8_t rec[8] = {'P', 'A', 0xFF, 0xFF, 0x00, 0x80, 0x34, 0x12};
  EXPECT_EQ(klg::fieldInt16(rec, 3), -1);
  EXPECT_EQ(klg::fieldInt16(rec, 5), -32768);
  EXPECT_EQ(klg::fieldInt16(rec, 7), 0x1234);
  EXPECT_EQ(klg::fieldText(rec, 1, 3), std::string("PA\xFF"));
  EXPECT_FALSE(klg::recordIsEmpty(rec));
}

}  // namespace
