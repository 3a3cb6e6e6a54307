// readLines on a file and a count, and the line write-back.
#include "shared.h"

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files/files.h"

namespace klgfuzz {
namespace {

// Reads a given number of lines from a file of arbitrary bytes with readLines and compares them
// with referenceLines, then writes them to a second file and reads that back. The first input word
// gives the count, 1 to 300, and the remaining bytes are the file.
void fuzzLines(const uint8_t* data, size_t size) {
  Input in{data, size};
  int count = 1 + in.word() % 300;
  std::string bytes = in.rest();
  Workspace& w = workspace();
  fs::create_directories(w.work);
  putFile("LINES.TXT", bytes);
  klg::Settings settings;
  settings.workDir = w.work;

  std::vector<std::string> lines;
  int code = klg::readLines(settings, "LINES.TXT", count, lines);
  std::vector<std::string> want = referenceLines(bytes);
  // Asking for more lines than the file has must give the read-past-end error, and the input ends
  // there. Two lines with a count of 3 fail; exactly 3 pass.
  if (static_cast<int>(want.size()) < count) {
    expectNumber(code, klg::kErrReadPastEnd, "readLines of a file with fewer lines");
    return;
  }
  // Lines beyond the count are not read, so they drop out of the expectation.
  want.resize(static_cast<size_t>(count));
  expectNumber(code, 0, "readLines");
  expectNumber(static_cast<long>(lines.size()), count, "lines read");
  for (size_t i = 0; i < want.size(); ++i) expectText(lines[i], want[i], "line", static_cast<long>(i + 1));

  // Written back and read again, the lines stay the same.
  expectNumber(klg::writeLinesReplacing(settings, "COPY.TXT", lines), 0, "writeLinesReplacing");
  expectText(getFile("COPY.TXT"), joinCrLf(lines), "written lines");
  std::vector<std::string> again;
  expectNumber(klg::readLines(settings, "COPY.TXT", count, again), 0, "readLines of the copy");
  for (size_t i = 0; i < want.size(); ++i) expectText(again[i], want[i], "copied line", static_cast<long>(i + 1));
}

const Registration kHarness{"lines", fuzzLines};

}  // namespace
}  // namespace klgfuzz
