// Files the module replaces that are links, or that belong to another user
// or carry an access ACL: the link stays and its target takes the new
// bytes; owner, group, mode and ACL stay those of the old file. A link to
// anything but a regular file or a new name, or one of another user that
// leads to a file or folder not of that user's, is refused.
#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "faults/faults_support.h"

namespace {

namespace fs = std::filesystem;
using klgtest::Install;
using klgtest::readFile;
using klgtest::writeFile;

// Ignore the offer of the old .SUR file; the index of all persons to a new
// .SUR file.
const std::string kIndexToFile = "<Esc>" "135<Enter><Enter>" "<Enter><Enter><Enter>";
// Ignore the old .ARR file; a GRP search over all groups, saved at the exit.
const std::string kSearchSaved = "<Esc>" "221<Enter><Enter>x<Enter>NE<Enter><Enter><Esc><Esc><Esc>Y";

std::string aclText(const std::string& path) {
  acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (!acl) return "";
  char* text = ::acl_to_any_text(acl, nullptr, ',', 0);
  std::string out = text ? text : "";
  ::acl_free(text);
  ::acl_free(acl);
  return out;
}

// Where the file really lies, and how the installation names it.
enum class Place {
  Here,          // a regular file in the installation
  AbsoluteLink,  // a link to a file in another folder
  RelativeLink,  // a link "real/NAME" to a subfolder
  LinkToLink,    // a link to a link in another folder, relative there
};

struct Case {
  const char* name;
  Place place;
  mode_t mode;
  bool acl;         // a named user's entry beyond the mode bits
  std::function<void(const Install&)> prepare;
  std::string keys;
  std::function<bool(const std::string& bytes)> updated;
};

TEST(LinksAndOwners, TheTargetIsReplacedAndKeepsOwnerModeAndAcl) {
  const bool root = ::geteuid() == 0;
  auto driversMade = [](const Install& inst) { klgtest::runModule(inst.dir.path, ""); };
  auto oldSur = [](const Install& inst) { writeFile(inst.file("SAMPLE.SUR"), "old\r\n"); };
  auto oldArr = [](const Install& inst) { writeFile(inst.file("SAMPLE.ARR"), std::string("\5\0", 2)); };
  auto newTitle = [](const std::string& b) { return b.size() == 7 * 102 && b.substr(612, 10) == "LINKED    "; };
  auto line58 = [](const std::string& b) { return b.find("\r\n 3\r\n") != std::string::npos; };
  auto index = [](const std::string& b) { return b.size() > 2000 && b.find("old") == std::string::npos; };
  auto array = [](const std::string& b) { return b.size() == 42; };
  const Case cases[] = {
      {"FDRIVERS.KLG", Place::Here, 0600, false, driversMade, "7ULINKED<Enter><F10>", newTitle},
      {"FDRIVERS.KLG", Place::AbsoluteLink, 0640, true, driversMade, "7ULINKED<Enter><F10>", newTitle},
      {"PROGINFO.KLG", Place::RelativeLink, 0604, false, {}, "7C3<Enter><Esc><Esc><Enter>", line58},
      {"PROGINFO.KLG", Place::Here, 0660, true, {}, "7C3<Enter><Esc><Esc><Enter>", line58},
      {"SAMPLE.SUR", Place::LinkToLink, 0600, true, oldSur, kIndexToFile, index},
      {"SAMPLE.ARR", Place::AbsoluteLink, 0620, false, oldArr, kSearchSaved, array},
      {"SAMPLE.ARR", Place::Here, 0606, true, oldArr, kSearchSaved, array},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    Install inst(c.name == std::string("SAMPLE.SUR") ? 100 : 0);
    klgtest::addStandIn(inst.dir.path, "KLGMMENU");
    if (c.prepare) c.prepare(inst);
    klgtest::TempDir elsewhere;
    const std::string named = inst.file(c.name);
    std::string target = named, linkText;
    if (c.place == Place::AbsoluteLink || c.place == Place::LinkToLink) {
      target = elsewhere.file(c.name);
      linkText = target;
    } else if (c.place == Place::RelativeLink) {
      fs::create_directory(inst.file("real"));
      target = inst.file("real/") + c.name;
      linkText = std::string("real/") + c.name;
    }
    if (target != named) {
      fs::rename(named, target);
      if (c.place == Place::LinkToLink) {
        // The link here points at a link beside the file, which points on.
        fs::create_directory(elsewhere.file("links"));
        fs::create_symlink(std::string("../") + c.name, elsewhere.file("links/") + c.name);
        linkText = elsewhere.file("links/") + c.name;
      }
      fs::create_symlink(linkText, named);
    }
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    if (root) {
      ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    if (c.acl) {
      // The mask is the group's bits, so that the mode stays the row's.
      auto bits = [](mode_t m) {
        return std::string(m & 4 ? "r" : "-") + (m & 2 ? "w" : "-") + (m & 1 ? "x" : "-");
      };
      std::string text = "u::" + bits(c.mode >> 6) + ",u:65534:r--,g::" + bits(c.mode >> 3) +
                         ",m::" + bits(c.mode >> 3) + ",o::" + bits(c.mode);
      acl_t acl = ::acl_from_text(text.c_str());
      ASSERT_NE(acl, nullptr);
      ASSERT_EQ(::acl_set_file(target.c_str(), ACL_TYPE_ACCESS, acl), 0) << std::strerror(errno);
      ::acl_free(acl);
    }
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    ASSERT_EQ(before.st_mode & 07777, c.mode);
    const std::string aclBefore = aclText(target);
    const std::string bytesBefore = readFile(target);

    klgtest::runModule(inst.dir.path, c.keys);

    struct stat link {}, after {};
    ASSERT_EQ(::lstat(named.c_str(), &link), 0);
    if (target != named) {
      EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced by a file";
      std::error_code ec;
      EXPECT_EQ(fs::read_symlink(named, ec).string(), linkText);
    }
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    std::string bytes = readFile(target);
    EXPECT_NE(bytes, bytesBefore);
    EXPECT_TRUE(c.updated(bytes)) << "the target does not hold the new file";
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(aclText(target), aclBefore);
    if (c.acl) {
      EXPECT_NE(aclBefore.find("user:nobody:r--"), std::string::npos) << aclBefore;
    }
    EXPECT_TRUE(faulttest::temporaries(inst.dir.path).empty());
    EXPECT_TRUE(faulttest::temporaries(fs::path(target).parent_path().string()).empty());
  }
}

// What a link at the name of a replaced file leads to.
enum class Behind {
  Fifo,             // a FIFO of the test's own
  Device,           // a character device node like /dev/null, made by the test (root)
  RootsFile,        // a file of root's; the link is nobody's (root)
  RootsFolder,      // a name not made yet in a folder of root's; the link is nobody's (root)
  NobodysFile,      // a file of nobody's; the link is nobody's too (root): followed
  NobodysFolder,    // a new name in a folder of nobody's, the link nobody's (root): followed
};

struct LinkCase {
  const char* name;   // the file at the end of the keys' path
  Behind behind;
  std::string keys;
  bool onDriveB = false;  // the name lies in drive B's folder
  int swapAt = 0;     // the link replaces the file before this key (0: from the start)
};

const char* const kBehindNames[] = {"a FIFO", "a device node", "root's file", "root's folder",
                                    "nobody's file", "nobody's folder"};

bool followed(Behind b) { return b == Behind::NobodysFile || b == Behind::NobodysFolder; }
bool regularBehind(Behind b) {
  return b == Behind::RootsFile || b == Behind::NobodysFile;
}

// Whether any screen of the run shows the text; the screens it waited on
// were added to its frames.
bool anyScreenHas(const klgtest::RunOutcome& run, const std::string& text) {
  for (const auto* frames : {&run.frames, &run.shown})
    for (const klgtest::Frame& f : *frames)
      for (const std::string& line : f.lines)
        if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST(LinksAndOwners, OnlyALinkToARegularFileOrNewNameOfItsOwnersIsFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "device nodes and other users' links need root";
  const std::string kIndexNew = "135<Enter><Enter>" "<Enter><Enter><Enter>";
  const std::string kSearchNew = "221<Enter><Enter>x<Enter>NE<Enter><Enter><Esc><Esc><Esc>Y";
  const std::string kToDriveB = "135" "9B<Enter>" "<Enter>" "<Enter><Enter><Enter><Enter>";
  const std::string kRetitle = "7ULINKED<Enter><F10>";
  const std::string kDefault3 = "7C3<Enter><Esc><Esc><Enter>";
  std::vector<LinkCase> cases;
  for (Behind b : {Behind::Fifo, Behind::Device, Behind::RootsFolder, Behind::NobodysFolder}) {
    cases.push_back({"FDRIVERS.KLG", b, ""});  // made at the first start
    cases.push_back({"SAMPLE.SUR", b, kIndexNew});
    cases.push_back({"SAMPLE.ARR", b, kSearchNew});
    cases.push_back({"SAMPLE.DBI", b, kToDriveB, true});
    cases.push_back({"PROGINFO.KLG", b, kDefault3, false, 7});
  }
  for (Behind b : {Behind::RootsFile, Behind::NobodysFile}) {
    cases.push_back({"FDRIVERS.KLG", b, kRetitle});
    cases.push_back({"SAMPLE.SUR", b, kIndexToFile});
    cases.push_back({"SAMPLE.ARR", b, kSearchSaved});
    cases.push_back({"SAMPLE.DBI", b, kToDriveB, true});
    cases.push_back({"PROGINFO.KLG", b, kDefault3, false, 7});
  }
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + kBehindNames[static_cast<int>(c.behind)]);
    Install inst(c.name == std::string("FDRIVERS.KLG") || c.name == std::string("PROGINFO.KLG") ? 0 : 40);
    klgtest::addStandIn(inst.dir.path, "KLGMMENU");
    klgtest::TempDir driveB, elsewhere;
    if (regularBehind(c.behind) && c.name == std::string("FDRIVERS.KLG")) klgtest::runModule(inst.dir.path, "");
    const std::string folder = c.onDriveB ? driveB.path : inst.dir.path;
    const std::string named = folder + "/" + c.name;
    const std::string target = elsewhere.file(c.name);
    const uid_t nobody = 65534;
    // The file the link leads to, as it stands before the run.
    switch (c.behind) {
      case Behind::Fifo: ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0); break;
      case Behind::Device: ASSERT_EQ(::mknod(target.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0); break;
      case Behind::RootsFile:
      case Behind::NobodysFile: {
        std::string old = klgtest::exists(named) ? readFile(named) : std::string();
        if (c.name == std::string("SAMPLE.SUR")) old = "old\r\n";
        if (c.name == std::string("SAMPLE.ARR")) old = std::string("\5\0", 2);
        if (c.name == std::string("SAMPLE.DBI")) old = "a copy of before\r\n";
        writeFile(target, old);
        if (c.behind == Behind::NobodysFile) {
          ASSERT_EQ(::chown(target.c_str(), nobody, nobody), 0);
        }
        break;
      }
      case Behind::RootsFolder: break;
      case Behind::NobodysFolder: ASSERT_EQ(::chown(elsewhere.path.c_str(), nobody, nobody), 0); break;
    }
    // The run's own link to a FIFO or a device; nobody's to the others.
    auto putLink = [&] {
      fs::remove(named);
      fs::create_symlink(target, named);
      if (c.behind != Behind::Fifo && c.behind != Behind::Device) {
        ASSERT_EQ(::lchown(named.c_str(), nobody, nobody), 0);
      }
    };
    struct stat before {};
    ::lstat(target.c_str(), &before);
    const std::string bytesBefore = regularBehind(c.behind) ? readFile(target) : "";
    klgtest::RunOptions options;
    std::vector<klgtest::Frame> waitedOn;
    options.atWait = [&](const klgtest::Frame& f) { waitedOn.push_back(f); };
    if (c.onDriveB) options.drives['B'] = driveB.path;
    if (c.swapAt == 0) {
      putLink();
    } else {
      options.beforeKey = [&](int n) {
        if (n == c.swapAt) putLink();
      };
    }
    klgtest::RunOutcome run = klgtest::runModule(inst.dir.path, c.keys, options);
    run.frames.insert(run.frames.end(), waitedOn.begin(), waitedOn.end());

    struct stat link {}, after {};
    ASSERT_EQ(::lstat(named.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced";
    bool there = ::lstat(target.c_str(), &after) == 0;
    EXPECT_TRUE(faulttest::temporaries(folder).empty());
    EXPECT_TRUE(faulttest::temporaries(elsewhere.path).empty());
    if (followed(c.behind)) {
      ASSERT_TRUE(there) << "nothing was written through nobody's own link";
      EXPECT_TRUE(S_ISREG(after.st_mode));
      EXPECT_NE(readFile(target), bytesBefore);
      EXPECT_FALSE(anyScreenHas(run, "rror"));
      continue;
    }
    EXPECT_TRUE(anyScreenHas(run, "Error 70 has occurred in line")) << "no permission report";
    switch (c.behind) {
      case Behind::Fifo: EXPECT_TRUE(there && S_ISFIFO(after.st_mode)); break;
      case Behind::Device:
        EXPECT_TRUE(there && S_ISCHR(after.st_mode) && after.st_rdev == before.st_rdev);
        break;
      case Behind::RootsFile:
        EXPECT_TRUE(there && after.st_ino == before.st_ino);
        EXPECT_EQ(readFile(target), bytesBefore);
        break;
      default: EXPECT_FALSE(there) << "a file was made in root's folder"; break;
    }
  }
}

}  // namespace
