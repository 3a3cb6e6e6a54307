// The settings a run takes from its environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/settings.h"

namespace {

TEST(Settings, EachNameAtItsFirstEntryAndNoOtherName) {
  char* entries[] = {
      const_cast<char*>("PATH=/bin"),
      const_cast<char*>("KLG_DATE=12-22-2026"),
      const_cast<char*>("KLG_DATE=01-01-2000"),  // the second of a name counts not, as with getenv
      const_cast<char*>("KLG_DRIVE_A=/a"),
      const_cast<char*>("KLG_DRIVE_Z="),
      const_cast<char*>("KLG_DRIVE_Z=/z"),        // given empty first: stays empty
      const_cast<char*>("KLG_DRIVE_c=/lower"),    // names are case-exact
      const_cast<char*>("KLG_DRIVE_CC=/long"),
      const_cast<char*>("KLG_DRIVE_=/short"),
      const_cast<char*>("KLG_LPT1"),              // no "=": no variable
      const_cast<char*>("KLG_LPT1=|lpr"),
      const_cast<char*>("KLG_LPT2=/dev/lp1"),
      const_cast<char*>("KLG_PAPERS=a4"),
      const_cast<char*>("XKLG_PAPER=a4"),
      const_cast<char*>("KLG_PAPER=letter"),
      nullptr,
  };
  char** saved = environ;
  environ = entries;
  klg::Settings s = klg::settingsFromEnvironment();
  environ = saved;
  EXPECT_EQ(s.date, "12-22-2026");
  EXPECT_EQ(s.drives[0], "/a");
  EXPECT_EQ(s.drives[25], "");
  for (int i = 1; i < 25; ++i) EXPECT_EQ(s.drives[static_cast<size_t>(i)], "") << i;
  EXPECT_EQ(s.lpt1, "|lpr");
  EXPECT_EQ(s.lpt2, "/dev/lp1");
  EXPECT_EQ(s.paper, "letter");
  EXPECT_EQ(s.workDir, ".");
}

}  // namespace
