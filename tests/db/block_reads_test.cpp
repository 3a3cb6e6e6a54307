// A full-scale installation gives the same listings, searches and surname
// index, screen by screen and byte by byte, whether the record files are
// read in blocks or one record at a time.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/failure.h"
#include "app/module.h"
#include "app/startup.h"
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

}  // namespace
