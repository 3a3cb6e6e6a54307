// A disk that fills up while a listing file is written: the user is told,
// the main menu comes back and the module goes on working.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "listing/listing_support.h"

namespace {

using namespace listingtest;
using klgtest::Install;
using klgtest::readFile;

constexpr rlim_t kFileLimit = 20000;

// Runs the module program with every file it writes limited in size, the
// file-size signal left as a user's shell leaves it; a write past the limit
// fails as on a full disk.
int runWithFileLimit(const std::string& dir, const std::string& keys) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{kFileLimit, kFileLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int status = klgtest::runProgram(dir, keys, nullptr);
    ::_exit(status & 0xff);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DiskFull, ListingFileStopsWithTheMessageAndTheModuleGoesOn) {
  Install inst;
  inst.setLine("PROGINFO.KLG", 20, "1");
  inst.setLine("PROGINFO.KLG", 89, "N");
  inst.setLine("PROGINFO.KLG", 58, "1");  // all data: far more than the limit
  std::string keys =
      "3" "5<Enter>" "2"            // all PED records to a file
      "<Snap><Enter>"               // the message, then any key
      "<Snap>"                      // the main menu
      "3<Snap>" "8<Enter>" "11<Enter>1<Enter><Snap>";  // a listing to the screen
  int status = runWithFileLimit(inst.dir.path, keys);
  EXPECT_EQ(status, 3) << "the key script ran out while the module waited";
  auto frames = klgtest::parseScreenLog(readFile(inst.file(".program.log")));
  ASSERT_GE(frames.size(), 4u);
  const auto& full = frames[0];
  int row = full.row;
  EXPECT_EQ(full.row_(row).substr(0, 34), "OUT OF DISK SPACE. Press <Enter> _");
  EXPECT_EQ(full.col, 34);
  EXPECT_TRUE(frameHas(frames[1], "Special Features Module Main Menu:"));
  // Back through the re-entry: the output settings are at their defaults.
  EXPECT_EQ(frames[2].row_(7), klgtest::row80("    Printing to              PRINTER LPT1:"));
  EXPECT_TRUE(frameHas(frames[3], "    1 "));
  EXPECT_TRUE(frameHas(frames[3], "Press <Enter> "));
  EXPECT_FALSE(klgtest::exists(inst.file("PRINTSPC.1"))) << "nothing half-written is left";
}

}  // namespace
