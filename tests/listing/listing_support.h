// Helpers shared by the listing tests: runs on a sample installation and
// the byte strings of expected listing files.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "console/text.h"
#include "drivers/formats.h"
#include "output/output.h"
#include "platform/clock.h"
#include "platform/screen/keyscript.h"
#include "platform/programstart.h"
#include "platform/screen/scripted.h"
#include "support/e2e.h"

namespace listingtest {

// Printer codes of the sample's PTRCODE1.KLG.
inline const std::string kEject = "\f";
inline const std::string kCompressedOn = "\x0f";
inline const std::string kCompressedOff = "\x12";
inline const std::string kMode2Off = "\x1b" "H";
inline const std::string kMode3Off = "\x1b" "F";
inline const std::string k88Lines = "\x1b" "0\x1b" "CX";
inline const std::string k66Lines = "\x1b" "2\x1b" "CB";
inline const std::string kDash = "----------\r\n";

// The items of one output line, joined, with the line end.
inline std::string line(std::initializer_list<std::string> items) {
  std::string out;
  for (const auto& i : items) out += i;
  return out + "\r\n";
}

inline std::string blanks(size_t n) { return std::string(n, ' '); }

// A text value in a field of `width` columns (width - 1 characters and a blank).
inline std::string cell(const std::string& text, size_t width) {
  std::string t = text.substr(0, width - 1);
  t.resize(width - 1, ' ');
  return t + " ";
}

// A number right-aligned in the five positions of "##### " and its blank.
inline std::string num(long n) {
  std::string d = std::to_string(n);
  return std::string(d.size() < 5 ? 5 - d.size() : 0, ' ') + d + " ";
}

inline std::string pageHeading(int page, const std::string& info) {
  return "\r\n\r\nInformation from SAMPLE Database, as of 12-22-2026, Page: " +
         std::to_string(page) + " " + info + "\r\n\r\n";
}

// Record n of a file of the installation, as bytes.
inline std::string record(const klgtest::Install& inst, const std::string& file, int length, int n) {
  std::string all = klgtest::readFile(inst.file(file));
  return all.substr(static_cast<size_t>((n - 1) * length), static_cast<size_t>(length));
}

inline void patchRecord(const klgtest::Install& inst, const std::string& file, long offset,
                        const std::string& bytes) {
  std::string all = klgtest::readFile(inst.file(file));
  all.replace(static_cast<size_t>(offset), bytes.size(), bytes);
  klgtest::writeFile(inst.file(file), all);
}

// A field-driver file of the seven standard formats followed by `extra`
// (each a 10-character title and 90 codes).
inline std::string driverFile(std::initializer_list<std::string> extra) {
  static const char* const kStandard[7] = {
      "ALL DATA  "
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA   ",
      "PED ONLY  "
      "ACCCCCCCCCC         EEEEEE            EEDD           EEEEGGGF                       BBB   ",
      "GRP ONLY  "
      "A          CCCCCCCCC      DDDDDDDDDDDD    CCCCCCCCCCCCCCC    DDDDDD             CCCCBBB   ",
      "ADR ONLY  "
      "A                                                    DDDD          CCCCCC CCCCCC    BBB   ",
      "GRP TYPE P"
      "A                         CCCCCCCC                                                  BBB   ",
      "GRP TYPE C"
      "A                         CDE CED                                                   BBB   ",
      "SAMPLE    "
      "ACCCCCDE            CCCEEE CCCCDDDFFFF                                               BB   ",
  };
  std::string out;
  for (const char* r : kStandard) out += std::string(r) + "\r\n";
  for (const auto& r : extra) {
    EXPECT_EQ(r.size(), 100u) << "a format record is 10 + 90 characters";
    out += r + "\r\n";
  }
  return out;
}

// A format of `title` whose codes are `letters` at the given slots.
inline std::string format(const std::string& title,
                          std::initializer_list<std::pair<int, char>> codes) {
  std::string t = title;
  t.resize(10, ' ');
  std::string c(90, ' ');
  for (auto [slot, letter] : codes) c[static_cast<size_t>(slot - 1)] = letter;
  return t + c;
}

// The rows of a frame that contain `text`.
inline bool frameHas(const klgtest::Frame& f, const std::string& text) {
  for (const auto& row : f.lines)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

inline bool anyFrameHas(const klgtest::RunOutcome& run, const std::string& text) {
  for (const auto& f : run.frames)
    if (frameHas(f, text)) return true;
  return false;
}

// A module started on an installation, for calling its routines directly:
// configuration loaded, field-driver and record files open, current format
// chosen, output settings at their defaults. The keys feed every wait of the routines called.
struct Bench {
  Bench(const klgtest::Install& inst, const std::string& keys) {
    pf.settings.workDir = inst.dir.path;
    pf.settings.date = klgtest::kTestDate;
    pf.settings.lpt1 = inst.file("LPT1.PRN");
    pf.settings.lpt2 = inst.file("LPT2.PRN");
    pf.clock = klg::makeSystemClock(klgtest::kTestDate);
    pf.starter = klg::makeRecordingStarter();
    std::vector<klg::ScriptItem> items;
    std::string error;
    if (!klg::parseKeyScript(keys, items, error)) ADD_FAILURE() << error;
    logPath = inst.file(".bench.log");
    pf.console.backend = klg::makeScriptedBackend(std::move(items), logPath);
    m = std::make_unique<klg::Module>(pf);
    EXPECT_TRUE(klg::startUp(*m));
    klg::resetOutputSettings(*m);
    klg::chooseStartingFormat(*m);
  }
  ~Bench() {
    klg::channelClose(m->out.channel);
    m.reset();
  }
  klg::Module& mod() { return *m; }
  std::string row(int r) const { return klg::screenRowText(pf.console.screen, r); }
  bool screenHas(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (row(r).find(text) != std::string::npos) return true;
    return false;
  }

  // The frames logged so far (at each <Snap> of the keys).
  std::vector<klgtest::Frame> frames() const {
    return klgtest::parseScreenLog(klgtest::readFile(logPath));
  }

  klg::Platform pf;
  std::unique_ptr<klg::Module> m;
  std::string logPath;
};

}  // namespace listingtest
