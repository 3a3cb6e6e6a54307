// What the module flushes, in what order, seen with strace: a replaced
// file is flushed, renamed over the old one, then its folder is flushed;
// a numbered file is flushed under its temporary, given its name by a
// rename that never replaces, and its folder flushed, when its product is
// done; and how the temporary of a replaced file is made.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "faults/faults_support.h"

namespace {

using klgtest::Install;

// The flushes and renames of a run of the module program, one call a line.
struct Traced {
  bool ran = false;
  std::vector<std::string> calls;
};

Traced traceRun(const Install& inst, const std::string& keys,
                const std::string& calls = "fsync,fdatasync,rename,renameat,renameat2") {
  Traced t;
  if (std::system("strace -V >/dev/null 2>&1") != 0) return t;
  klgtest::TempDir logDir;
  klgtest::writeFile(logDir.file("keys"), keys);
  std::string cmd = "cd '" + inst.dir.path + "' && KLG_DATE=" + klgtest::kTestDate +
                    " strace -f -y -qq -e trace=" + calls + " -o '" +
                    logDir.file("trace") + "' '" + KLG_MODULE_PROGRAM + "' --keys '" +
                    logDir.file("keys") + "' </dev/null >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  std::string trace = klgtest::readFile(logDir.file("trace"));
  // strace itself may be refused (no ptrace in a container).
  if (!WIFEXITED(status) || trace.empty()) return t;
  t.ran = true;
  size_t at = 0;
  while (at < trace.size()) {
    size_t end = trace.find('\n', at);
    if (end == std::string::npos) end = trace.size();
    t.calls.push_back(trace.substr(at, end - at));
    at = end + 1;
  }
  return t;
}

// The first call from `from` on that holds every piece; calls.size() when none.
size_t find(const Traced& t, size_t from, const std::vector<std::string>& pieces) {
  for (size_t i = from; i < t.calls.size(); ++i) {
    bool all = true;
    for (const std::string& p : pieces) all = all && t.calls[i].find(p) != std::string::npos;
    if (all) return i;
  }
  return t.calls.size();
}

std::string dump(const Traced& t) {
  std::string out;
  for (const std::string& c : t.calls) out += c + "\n";
  return out;
}

TEST(Durability, AReplacedFileIsFlushedRenamedAndItsFolderFlushed) {
  Install inst;
  klgtest::runModule(inst.dir.path, "");
  Traced t = traceRun(inst, "7UFLUSHED<Enter><F10>");
  if (!t.ran) GTEST_SKIP() << "strace is missing or cannot trace here";
  const std::string folder = "<" + inst.dir.path + ">";
  size_t flushed = find(t, 0, {"fsync(", "FDRIVERS.KLG.", ".klgtmp>)", "= 0"});
  size_t renamed = find(t, flushed, {"rename", "FDRIVERS.KLG.", ".klgtmp\", ", "\"FDRIVERS.KLG\")", "= 0"});
  size_t folderFlushed = find(t, renamed, {"fsync(", folder + ")", "= 0"});
  EXPECT_LT(flushed, t.calls.size()) << dump(t);
  EXPECT_LT(renamed, t.calls.size()) << dump(t);
  EXPECT_LT(folderFlushed, t.calls.size()) << dump(t);
  EXPECT_EQ(klgtest::readFile(inst.file("FDRIVERS.KLG")).substr(612, 10), "FLUSHED   ");
}

// The temporary of a file only its owner may read is made for its owner
// alone, and made new: a link or a file put at its name is not opened.
TEST(Durability, TheTemporaryOfAPrivateFileIsMadeNewAndPrivate) {
  Install inst;
  klgtest::runModule(inst.dir.path, "");
  ASSERT_EQ(::chmod(inst.file("FDRIVERS.KLG").c_str(), 0600), 0);
  Traced t = traceRun(inst, "7UPRIVATE<Enter><F10>", "openat");
  if (!t.ran) GTEST_SKIP() << "strace is missing or cannot trace here";
  size_t made = find(t, 0, {"openat(", "\"FDRIVERS.KLG.", ".klgtmp\", "});
  ASSERT_LT(made, t.calls.size()) << dump(t);
  const std::string& call = t.calls[made];
  EXPECT_NE(call.find("O_CREAT|O_EXCL|O_NOFOLLOW"), std::string::npos) << call;
  EXPECT_NE(call.find(", 0600) = "), std::string::npos) << call;
  EXPECT_EQ(klgtest::readFile(inst.file("FDRIVERS.KLG")).substr(612, 10), "PRIVATE   ");
}

TEST(Durability, ANumberedFileAndItsFolderAreFlushedWhenTheListingIsDone) {
  Install inst;
  inst.setLine("PROGINFO.KLG", 20, "1");
  inst.setLine("PROGINFO.KLG", 89, "Y");
  Traced t = traceRun(inst, "62<Enter>3" "5<Enter>" "13<Enter>5<Enter>");
  if (!t.ran) GTEST_SKIP() << "strace is missing or cannot trace here";
  // Written under its temporary, flushed, then named without replacing.
  size_t flushed = find(t, 0, {"fsync(", "/PRINTSPC.", ".klgtmp>)", "= 0"});
  size_t named = find(t, flushed, {"rename", ".klgtmp\", ", "/PRINTSPC.1\", ", "= 0"});
  size_t folderFlushed = find(t, named, {"fsync(", "<" + inst.dir.path + ">)", "= 0"});
  EXPECT_LT(flushed, t.calls.size()) << dump(t);
  EXPECT_LT(named, t.calls.size()) << dump(t);
  EXPECT_NE(t.calls[std::min(named, t.calls.size() - 1)].find("RENAME_NOREPLACE"), std::string::npos)
      << dump(t);
  EXPECT_LT(folderFlushed, t.calls.size()) << dump(t);
  EXPECT_GT(klgtest::readFile(inst.file("PRINTSPC.1")).size(), 500u);
}

}  // namespace
