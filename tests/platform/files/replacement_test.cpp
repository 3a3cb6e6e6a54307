// Files replaced through a temporary of their own: stale temporaries,
// the temporary's name, what stands there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/errors.h"
#include "platform/files/replacement.h"
#include "support/e2e.h"

namespace {

using klgtest::readFile;
using klgtest::TempDir;
using klgtest::writeFile;

TEST(Replacements, EachProcessHasItsOwnTemporaryAndRemovesOnlyStaleOnes) {
  TempDir dir;
  writeFile(dir.file("F.KLG"), "old");
  ASSERT_EQ(::chmod(dir.file("F.KLG").c_str(), 0600), 0);
  // Left behind: by this process, by a process that is gone, in the older
  // form without a process; a live process's (pid 1) and another file's stay.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string mine = "F.KLG." + std::to_string(::getpid()) + ".klgtmp";
  const std::string stale[] = {mine, "F.KLG." + std::to_string(gone) + ".klgtmp", "F.KLG.klgtmp"};
  const std::string kept[] = {"F.KLG.1.klgtmp", "G.KLG.999999.klgtmp", "F.KLG.x1.klgtmp"};
  for (const auto& name : stale) writeFile(dir.file(name), "left");
  for (const auto& name : kept) writeFile(dir.file(name), "live");
  klg::Replacement r;
  ASSERT_EQ(klg::replacementBegin(dir.file("F.KLG"), false, r), 0);
  EXPECT_EQ(r.temporary, dir.file(mine));
  for (const auto& name : stale) {
    if (name != mine) {
      EXPECT_FALSE(klgtest::exists(dir.file(name))) << name;
    }
  }
  ASSERT_EQ(klg::writeAllTo(r.fd, "new"), 0);
  ASSERT_EQ(klg::replacementCommit(r), 0);
  EXPECT_EQ(readFile(dir.file("F.KLG")), "new");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("F.KLG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(klgtest::exists(dir.file(mine)));
  for (const auto& name : kept) EXPECT_EQ(readFile(dir.file(name)), "live") << name;
}

// Sets or clears the append-only flag of a folder: names can be made in it
// but none removed or renamed over.
bool setAppendOnly(const std::string& folder, bool on) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// What stands at the temporary's name when it cannot be cleared away (here
// a folder where nothing can be removed) is never opened: a link there
// does not lead the new bytes into the file it points to.
TEST(Replacements, NothingAtTheTemporarysNameIsOpened) {
  TempDir dir, elsewhere;
  ASSERT_EQ(::mkdir(dir.file("shared").c_str(), 0755), 0);
  const std::string file = dir.file("shared/F.KLG");
  writeFile(file, "old");
  writeFile(elsewhere.file("victim"), "the victim's bytes");
  const std::string temporary = file + "." + std::to_string(::getpid()) + klg::kTemporarySuffix;
  ASSERT_EQ(::symlink(elsewhere.file("victim").c_str(), temporary.c_str()), 0);
  if (!setAppendOnly(dir.file("shared"), true)) GTEST_SKIP() << "no append-only folders here (root on ext4 or tmpfs)";
  klg::Replacement r;
  int code = klg::replacementBegin(file, false, r);
  if (code == 0) code = klg::writeAllTo(r.fd, "new");
  if (code == 0) code = klg::replacementCommit(r);
  klg::replacementAbandon(r);
  ASSERT_TRUE(setAppendOnly(dir.file("shared"), false));
  EXPECT_EQ(code, klg::kErrFileExists);
  EXPECT_EQ(readFile(elsewhere.file("victim")), "the victim's bytes");
  EXPECT_EQ(readFile(file), "old");
}

// Every link on the way counts: each must be the running user's or belong
// to the owner of what the last one leads to. Root runs these; nobody
// (65534) plants links.
TEST(Replacements, EachLinkOfAChainIsTheUsersOrTheTargetOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* name;
    uid_t first, second;  // owners of the link at the name and of the link it points to
    uid_t file;           // owner of the file at the end
    bool isFolder;        // the end is a folder, not a file
    int code;
  } cases[] = {
      {"both links root's, nobody's file", 0, 0, kNobody, false, 0},
      {"root's link to nobody's link to nobody's file", 0, kNobody, kNobody, false, 0},
      {"nobody's link to root's link to root's file", kNobody, 0, 0, false, klg::kErrPermissionDenied},
      {"root's link to nobody's link to root's file", 0, kNobody, 0, false, klg::kErrPermissionDenied},
      {"root's links to a folder", 0, 0, 0, true, klg::kErrPermissionDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir, far;
    const std::string end = far.file("END");
    if (c.isFolder) {
      ASSERT_EQ(::mkdir(end.c_str(), 0755), 0);
    } else {
      writeFile(end, "old");
    }
    ASSERT_EQ(::lchown(end.c_str(), c.file, c.file), 0);
    ASSERT_EQ(::symlink(end.c_str(), far.file("MIDDLE").c_str()), 0);
    ASSERT_EQ(::lchown(far.file("MIDDLE").c_str(), c.second, c.second), 0);
    ASSERT_EQ(::symlink(far.file("MIDDLE").c_str(), dir.file("F.KLG").c_str()), 0);
    ASSERT_EQ(::lchown(dir.file("F.KLG").c_str(), c.first, c.first), 0);
    klg::Replacement r;
    int code = klg::replacementBegin(dir.file("F.KLG"), false, r);
    if (code == 0) code = klg::writeAllTo(r.fd, "new");
    if (code == 0) code = klg::replacementCommit(r);
    EXPECT_EQ(code, c.code);
    if (!c.isFolder) {
      EXPECT_EQ(readFile(end), c.code == 0 ? "new" : "old");
    }
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file("F.KLG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
}

}  // namespace
