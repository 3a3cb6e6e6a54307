// A full-scale installation gives the same listings, searches and surname
// index, screen by screen and byte by byte, whether the record files are
// read in blocks or one record at a time.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/failure.h"
#include "app/module.h"
#include "app/startup.h"
#include "db/records.h"
#include "platform/screen/console.h"
#include "support/e2e.h"

namespace {

using namespace klgtest;

// Every key of the script followed by a snapshot of the screen.
std::string snapAfterEachKey(const std::string& keys) {
  std::string out;
  for (size_t i = 0; i < keys.size();) {
    size_t end = keys[i] == '<' ? keys.find('>', i) + 1 : i + 1;
    out += keys.substr(i, end - i) + "<Snap>";
    i = end;
  }
  return out;
}

struct Product {
  const char* name;
  const char* keys;
};

// Each product runs in a module of its own, as a user would start it.
const Product kProducts[] = {
    {"PED search, then a listing of its matches",
     "21<Enter><Enter>DAV<Enter><Enter><Enter><Enter><Esc><Esc>35<Enter>4<Esc>"},
    {"GRP search of the children", "22234<Enter>17<Enter><Enter><Enter><Enter><Esc><Esc>"},
    {"PED listing of all records", "35<Enter>2<Esc>"},
    {"surname index to the .SUR file", "135<Enter><Enter><Enter><Enter><Enter>"},
};

struct Outcome {
  std::vector<std::vector<Frame>> frames;  // per product
  std::vector<std::vector<int16_t>> arrays;  // the selection after each product
  std::map<std::string, std::string> files;
  std::vector<std::array<unsigned long, 3>> reads;  // PED, GRP, ADR per product
};

// Runs the module from start-up until the keys run out, the way a run of
// the program does, with the given read-ahead of the record files.
void runWithReadAhead(const Install& inst, const std::string& keys, long readAhead,
                      Outcome& outcome) {
  ScriptedModule sm(snapAfterEachKey(keys), inst.dir.path);
  klg::Module& m = sm.m();
  m.db.readAhead = readAhead;
  try {
    try {
      klg::startUp(m);
    } catch (const klg::Unwind& u) {
      if (u.kind != klg::Unwind::Kind::MenuReentry) throw;
    }
    for (;;) {
      try {
        klg::menuReentry(m);
      } catch (const klg::Unwind& u) {
        if (u.kind != klg::Unwind::Kind::MenuReentry) throw;
      }
    }
  } catch (const klg::ScriptEnded&) {
  }
  sm.platform.console.backend->finish(m.screen());
  EXPECT_EQ(m.db.ped.readAhead, readAhead) << "the files were opened with another read-ahead";
  outcome.frames.push_back(sm.frames());
  std::vector<int16_t> array;
  for (int i = 1; i <= m.arr.count; ++i) {
    const klg::ArrayEntry& e = m.arr.entry[static_cast<size_t>(i)];
    array.insert(array.end(), {e.ped, e.grp, e.adr});
  }
  outcome.arrays.push_back(array);
  outcome.reads.push_back({m.db.ped.reads, m.db.grp.reads, m.db.adr.reads});
}

Outcome runAll(long readAhead) {
  Install inst(32767);
  inst.setLine("PROGINFO.KLG", 20, "1");  // no inactive-record questions
  inst.setLine("PROGINFO.KLG", 89, "Y");  // the format named in page headings
  Outcome outcome;
  for (const Product& p : kProducts) runWithReadAhead(inst, p.keys, readAhead, outcome);
  outcome.files = snapshot(inst.dir.path);
  return outcome;
}

TEST(BlockReads, FullScaleProductsMatchReadsOfOneRecordAtATime) {
  Outcome single = runAll(0);
  Outcome blocks = runAll(klg::kRecordReadAhead);

  // The products did their work.
  ASSERT_EQ(single.arrays.size(), std::size(kProducts));
  EXPECT_GT(single.arrays[0].size(), 3u * 1000) << "the PED search found too little to compare";
  EXPECT_FALSE(single.arrays[1].empty()) << "the children search found nothing";
  ASSERT_TRUE(single.files.count("PRINTSPC.1") && single.files.count("PRINTSPC.2"));
  EXPECT_GT(single.files["PRINTSPC.1"].size(), 100u * 1000);
  EXPECT_GT(single.files["PRINTSPC.2"].size(), 10u * 1000 * 1000);
  ASSERT_TRUE(single.files.count("SAMPLE.SUR"));
  EXPECT_GT(single.files["SAMPLE.SUR"].size(), 30000u * 82);

  for (size_t i = 0; i < std::size(kProducts); ++i) {
    SCOPED_TRACE(kProducts[i].name);
    ASSERT_EQ(blocks.frames[i].size(), single.frames[i].size());
    for (size_t f = 0; f < single.frames[i].size(); ++f) {
      EXPECT_EQ(blocks.frames[i][f].lines, single.frames[i][f].lines) << "frame " << f + 1;
      EXPECT_EQ(blocks.frames[i][f].row, single.frames[i][f].row) << "frame " << f + 1;
      EXPECT_EQ(blocks.frames[i][f].col, single.frames[i][f].col) << "frame " << f + 1;
    }
    EXPECT_EQ(blocks.arrays[i], single.arrays[i]);
  }
  ASSERT_EQ(blocks.files.size(), single.files.size());
  for (const auto& [name, bytes] : single.files) {
    ASSERT_TRUE(blocks.files.count(name)) << name;
    EXPECT_TRUE(blocks.files[name] == bytes) << name << " differs";
  }
}

// The blocks a file of that many bytes fills.
unsigned long blocksIn(size_t bytes, int length, long times = 1) {
  size_t block = static_cast<size_t>(klg::kRecordReadAhead / length * times) * static_cast<size_t>(length);
  return static_cast<unsigned long>((bytes + block - 1) / block);
}

// How often each block is read: a scan walks its file once, and a listing
// follows each person's links into the group and address files, which run
// in a few stretches at once; four blocks held per file, the one used
// longest ago making room, keep that to about two reads a block (one block
// a file, or the newest block making room, reads them thirty times as often
// and more).
TEST(BlockReads, AScanAndAListingReadEachBlockOnceOrTwice) {
  Install inst(32767);
  inst.setLine("PROGINFO.KLG", 20, "1");
  inst.setLine("PROGINFO.KLG", 89, "Y");
  const Product scan = {"PED search", "21<Enter><Enter>DAV<Enter><Enter><Enter><Enter><Esc><Esc>"};
  const Product listing = {"PED listing of all records", "35<Enter>2<Esc>"};
  Outcome outcome;
  runWithReadAhead(inst, scan.keys, klg::kRecordReadAhead, outcome);
  runWithReadAhead(inst, listing.keys, klg::kRecordReadAhead, outcome);
  ASSERT_EQ(outcome.reads.size(), 2u);
  ASSERT_GT(outcome.arrays[0].size(), 3u * 1000) << "the scan found too little";

  auto files = snapshot(inst.dir.path);
  const unsigned long ped = blocksIn(files["SAMPLE.PED"].size(), klg::kPedLength);
  const unsigned long grp = blocksIn(files["SAMPLE.GRP"].size(), klg::kGrpLength);
  const unsigned long adr = blocksIn(files["SAMPLE.ADR"].size(), klg::kAdrLength);
  ASSERT_GT(ped, 100u);
  ASSERT_GT(grp, 90u);
  ASSERT_GT(adr, 30u);

  const auto& scanned = outcome.reads[0];
  const unsigned long scanBlocks = blocksIn(files["SAMPLE.PED"].size(), klg::kPedLength, klg::kSearchScanBlockTimes);
  EXPECT_GE(scanned[0], scanBlocks) << "the scan skipped records";
  EXPECT_LE(scanned[0], scanBlocks + 1) << "the scan read PED blocks again";
  EXPECT_EQ(scanned[1], 0u) << "a PED scan read GRP";
  EXPECT_EQ(scanned[2], 0u) << "a PED scan read ADR";

  const auto& listed = outcome.reads[1];
  EXPECT_GE(listed[0], ped) << "the listing skipped persons";
  EXPECT_LE(listed[0], ped + 1) << "the listing read PED blocks again";
  for (auto [name, reads, blocks] : {std::tuple{"GRP", listed[1], grp}, std::tuple{"ADR", listed[2], adr}}) {
    EXPECT_GE(reads, blocks) << name << ": the listing left blocks unread";
    EXPECT_LE(reads * 2, blocks * 5) << name << ": " << reads << " reads of " << blocks << " blocks";
  }
}

}  // namespace
