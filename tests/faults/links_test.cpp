// Files the module replaces that are links, or that belong to another user
// or carry an access ACL: the link stays and its target takes the new
// bytes; owner, group, mode and ACL stay those of the old file.
#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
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

}  // namespace
