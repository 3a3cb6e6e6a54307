#include "app/config.h"

#include <utility>
#include <vector>

#include "app/failure.h"
#include "app/module.h"
#include "console/text.h"
#include "platform/errors.h"
#include "platform/files/files.h"

namespace klg {

const std::string& databaseName(const Module& m) { return m.cfg.pi[1]; }

void setFixedFileNames(Config& c) {
  c.fileNames[kFileProgInfo] = "PROGINFO.KLG";
  c.fileNames[kFileScreen] = "SCRN:";
  c.fileNames[kFileLpt1] = "LPT1:";
  c.fileNames[kFileNumbered] = "PRINTSPC.n";
  c.fileNames[kFilePtrCode1] = "PTRCODE1.KLG";
  c.fileNames[kFilePtrCode2] = "PTRCODE2.KLG";
  c.fileNames[kFileDrivers] = "FDRIVERS.KLG";
  c.fileNames[kFileCatalog] = "KLGSPCFT.KLG";
  c.listingCaptions[3] = "PED/GRP/ADR";
  c.listingCaptions[4] = "GRP Only";
  c.listingCaptions[5] = "ADR Only";
}

// Needs the program information lines in place. With pi[2] "B:", pi[82] "\KLG\" and pi[1] "SMITH",
// entry 2 becomes "B:\KLG\SMITH.DBI". normalDbiName keeps that name so writeDatabaseInfoCopy can
// put it back after a copy.
void composeDatabaseNames(Config& c) {
  std::string base = c.pi[2] + c.pi[82] + c.pi[1];
  c.fileNames[kFileDbi] = base + ".DBI";
  c.normalDbiName = c.fileNames[kFileDbi];
  c.fileNames[kFileArr] = base + ".ARR";
  c.fileNames[kFileSur] = base + ".SUR";
  c.pedName = base + ".PED";
  c.grpName = base + ".GRP";
  c.adrName = base + ".ADR";
  c.outputPrefix = c.pi[2] + c.pi[82];
}

void takeDatabaseSettings(Config& c) {
  c.religiousStyle = c.dbi[8] == "Y" ? c.dbi[7] : c.pi[14];
  c.pedCount = readInt16(c.dbi[18]);
  c.grpCount = readInt16(c.dbi[19]);
  c.adrCount = readInt16(c.dbi[20]);
  bool dbLabels = c.dbi[34] == "Y";
  for (int k = 0; k < 13; ++k) c.userLabels[k] = dbLabels ? c.dbi[21 + k] : c.pi[21 + k];
}

int readConfigLines(const Settings& settings, const Config& c, int index, int count,
                    std::string* lines) {
  std::vector<std::string> read;
  int code = readLines(settings, c.fileNames[index], count, read);
  if (code != 0) return code;
  for (int i = 0; i < count; ++i) lines[i + 1] = std::move(read[static_cast<size_t>(i)]);
  return 0;
}

namespace {

void statusLine(Module& m, const std::string& text) {
  locate(m, 25, 1);
  print(m, std::string(79, ' '));
  locate(m, 25, 1);
  reverseColors(m);
  print(m, text);
  normalColors(m);
}

}  // namespace

void loadLines(Module& m, int index, int count, std::string* lines) {
  locate(m, 25, 1);
  print(m, std::string(79, ' '));
  // Set before the read, because reportFailure takes the name for its "Not Readable" message from
  // this index.
  m.cfg.currentFileIndex = index;
  bool later = ++m.cfg.loadCount > 1;
  const std::string& name = m.cfg.fileNames[index];
  if (later) statusLine(m, "READING " + name + " ");
  for (;;) {
    int code = readConfigLines(m.settings(), m.cfg, index, count, lines);
    if (code == 0) break;
    reportFailure(m, Step::LoadLinesRead, code);
  }
  if (later) pauseSeconds(m, 1);
  cls(m);
}

void saveLines(Module& m, int index, int count, const std::string* lines) {
  statusLine(m, "REWRITING " + m.cfg.fileNames[index] + " ");
  std::vector<std::string> out(lines + 1, lines + 1 + count);
  for (;;) {
    int code = writeLinesReplacing(m.settings(), m.cfg.fileNames[index], out);
    if (code == 0) break;
    reportFailure(m, Step::SaveLinesWrite, code);
  }
  cls(m);
}

void writeBackProgramInfo(Module& m) {
  if (!m.cfg.programInfoDirty) return;
  while (!fileExists(m.settings(), "DISK1.KLG"))
    reportFailure(m, Step::Disk1MarkerExists, kErrFileNotFound);
  m.cfg.pi[58] = numberText(m.cfg.defaultFormat);
  saveLines(m, kFileProgInfo, kProgramInfoLines, m.cfg.pi.data());
}

void writeDatabaseInfoCopy(Module& m) {
  if (!m.cfg.dbiCopyPending) return;
  // Never a copy onto the database's own file: it would cut that file to
  // the lines the module holds.
  const Settings& s = m.settings();
  if (!sameHostFile(hostPath(s, m.cfg.fileNames[kFileDbi]), hostPath(s, m.cfg.normalDbiName)))
    saveLines(m, kFileDbi, kDatabaseInfoLines, m.cfg.dbi.data());
  // Reached only when saveLines did not throw, so a failed copy stays pending.
  m.cfg.dbiCopyPending = false;
  m.cfg.fileNames[kFileDbi] = m.cfg.normalDbiName;
}

bool dateStampCheck(Module& m) {
  std::string date = m.pf.clock->date();
  long sum = 0;
  for (unsigned char c : date) sum += c;
  // Read like every number of the file: the leading number, rounded.
  return readInteger(m.cfg.pi[100]) == sum;
}

}  // namespace klg
