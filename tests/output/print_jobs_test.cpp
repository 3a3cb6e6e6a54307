// Print jobs as a user at a shared printer sees them: each run of a product
// one job of the print command, ended before the module waits again; no
// job for a product given up before it prints; the job's title in the
// command's environment; each job ending with the reset codes, so that a
// shared printer is left as the job found it, and the reset on the way out
// no job of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "output/output_support.h"

namespace {

using namespace outputtest;

// A stand-in print command that keeps each job apart: job.N its bytes,
// title.N its KLG_JOB_TITLE, done.N made once its input has ended.
struct JobRecorder {
  explicit JobRecorder(const Install& inst) : dir(inst.file("jobs")) {
    std::filesystem::create_directory(dir);
    klgtest::writeFile(inst.file("record-job.sh"),
                       "d='" + dir + "'\n"
                       "n=$(($(ls \"$d\" | grep -c '^job\\.') + 1))\n"
                       "printf %s \"$KLG_JOB_TITLE\" > \"$d/title.$n\"\n"
                       "cat > \"$d/job.$n\"\n"
                       ": > \"$d/done.$n\"\n");
    setting = "|sh '" + inst.file("record-job.sh") + "'";
  }
  int started() const { return count("job."); }
  int ended() const { return count("done."); }
  std::string job(int n) const { return readFile(dir + "/job." + std::to_string(n)); }
  std::string title(int n) const { return readFile(dir + "/title." + std::to_string(n)); }
  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      n += e.path().filename().string().rfind(prefix, 0) == 0;
    return n;
  }
  std::string dir;
  std::string setting;
};

bool waitsAtListingMenu(const Frame& f) { return frameHas(f, "RECORD LISTING ROUTINE:"); }

// A job less the reset codes it ends with; "" when it does not end so.
std::string beforeReset(const std::string& job) {
  if (job.size() < kReset.size() || job.compare(job.size() - kReset.size(), kReset.size(), kReset) != 0)
    return "";
  return job.substr(0, job.size() - kReset.size());
}

// Two runs from one visit of the listing menu are two jobs: the first has
// ended (the command got its end of input and finished) when the menu waits
// again, the second too; leaving the module adds no job of reset codes.
TEST(PrintJobs, EachListingRunIsAJobEndedBeforeTheMenuWaitsAgain) {
  Install inst;
  smallFormat(inst);
  JobRecorder jobs(inst);
  RunOptions options;
  options.lpt1 = jobs.setting;
  std::vector<int> endedAtMenu;  // jobs ended each time the listing menu waits
  options.atWait = [&](const Frame& f) {
    if (waitsAtListingMenu(f)) endedAtMenu.push_back(jobs.ended());
  };
  const std::string keys = "3<Enter>" "11<Enter>1<Enter><Enter>" "11<Enter>2<Enter><Enter>"
                           "<Esc>" "<Esc><Enter>";
  runModule(inst.dir.path, keys, options);
  // The menu, its range prompt's first key after each run: waits of the menu.
  EXPECT_EQ(endedAtMenu, (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(jobs.started(), 2);
  EXPECT_EQ(jobs.job(1), smallListing({{1, "Frederick"}}) + kReset);
  EXPECT_EQ(jobs.job(2), smallListing({{1, "Frederick"}, {2, "Martha"}}) + kReset);
  EXPECT_EQ(jobs.ended(), 2);

  // A capture file gets the same listings in the same order, and the reset
  // once, at the end of the run.
  EXPECT_EQ(capturedBytes(keys), beforeReset(jobs.job(1)) + beforeReset(jobs.job(2)) + kReset);
}

// Every printed product in one session: a job each, in order, each ending
// with the reset codes and named for its product; less those codes,
// together the bytes a capture file gets before its reset on the way out.
TEST(PrintJobs, EveryProductAJobOfItsOwnNamedForIt) {
  struct Product {
    const char* name;
    std::string keys;
    std::string title;
  } products[] = {
      {"person listing", "3<Enter>" "11<Enter>1<Enter><Enter>" "<Esc>", "SAMPLE PED listing 12-22-2026"},
      {"group listing", "4<Enter>" "11<Enter>1<Enter><Enter>" "<Esc>", "SAMPLE GRP listing 12-22-2026"},
      {"address listing", "5<Enter>" "11<Enter>1<Enter><Enter>" "<Esc>", "SAMPLE ADR listing 12-22-2026"},
      {"surname index", "13<Enter><Enter><Enter><Enter>", "SAMPLE surname index 12-22-2026"},
      {"format printout", "7P<Enter><Enter><Esc>", "SAMPLE FDRIVERS.KLG printout 12-22-2026"},
  };
  std::string keys;
  for (const Product& p : products) keys += p.keys;
  keys += "<Esc><Enter>";
  Install inst(20);
  smallFormat(inst);
  JobRecorder jobs(inst);
  RunOptions options;
  options.lpt1 = jobs.setting;
  std::vector<int> endedAtMainMenu;
  options.atWait = [&](const Frame& f) {
    if (frameHas(f, "Special Features Module Main Menu:")) endedAtMainMenu.push_back(jobs.ended());
  };
  runModule(inst.dir.path, keys, options);
  ASSERT_EQ(jobs.started(), 5);
  std::string listings;
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(products[n - 1].name);
    EXPECT_EQ(jobs.title(n), products[n - 1].title);
    EXPECT_NE(beforeReset(jobs.job(n)), "");
    listings += beforeReset(jobs.job(n));
  }
  EXPECT_EQ(jobs.ended(), 5);
  // The main menu first, then after each product, all of whose jobs ended.
  EXPECT_EQ(endedAtMainMenu, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(capturedBytes(keys, 20), listings + kReset);
}

// A product given up before it prints starts no command: no empty job in
// the queue, and nothing reported (lp refuses empty input).
TEST(PrintJobs, AProductGivenUpBeforeItPrintsIsNoJob) {
  struct Case {
    const char* name;
    std::string keys;
  } cases[] = {
      {"listing at its begin prompt", "3<Enter>" "11<Enter>1<Enter><Esc>" "<Esc>"},
      {"listing menu left at once", "3<Enter><Esc>"},
      {"format printout at its begin prompt", "7P<Enter><Esc><Esc>"},
      {"surname index at its begin prompt", "13<Enter><Enter><Enter><Esc><Esc>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install inst;
    smallFormat(inst);
    JobRecorder jobs(inst);
    klgtest::writeFile(inst.file("record-job.sh"),
                       "echo started >> '" + jobs.dir + "/job.1'\n"
                       "echo 'lp: No file in print request' >&2; exit 1\n");
    RunOptions options;
    options.lpt1 = jobs.setting;
    auto run = runModule(inst.dir.path, c.keys + "<Snap><Esc><Snap>", options);
    EXPECT_EQ(jobs.started(), 0);
    ASSERT_GE(run.frames.size(), 2u);
    EXPECT_TRUE(frameHas(run.frames[0], "Special Features Module Main Menu:"));
    for (const Frame& f : run.frames) EXPECT_FALSE(frameHas(f, "PRINTER"));
    EXPECT_EQ(run.frames[1].row_(25),
              row80("    Press <Enter> to Exit or <Esc> to Return to SF Module _"));
  }
}

}  // namespace
