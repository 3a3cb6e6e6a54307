// Files replaced through a temporary of their own beside them, and the
// rules for the links that lead to them. Every operation returns 0 or an
// error code of platform/errors.h.
#pragma once
#include <string>
#include <vector>

#include "platform/settings.h"

namespace klg {

// The folder of a host path: "." for a bare name, "/" at the root.
std::string folderOf(const std::string& hostPath);

// Flushes the folder that holds the path, so that a name just made or
// renamed there survives a power loss.
int flushFolderOf(const std::string& hostPath);

// Replaces the file by the lines, each ended by CR LF; written to a temporary
// file in the same folder and renamed over the old one.
int writeLinesReplacing(const Settings& settings, const std::string& dosName,
                        const std::vector<std::string>& lines);
// Replaces a whole file with the bytes, the same way.
int writeFileReplacing(const Settings& settings, const std::string& dosName,
                       const std::string& bytes);

// The temporaries of replaced files are the file's name, a dot, the id of
// the process that writes it and this suffix: two instances never share one.
inline constexpr const char* kTemporarySuffix = ".klgtmp";

// A file being replaced: the new bytes go to a temporary beside it, which
// the commit renames over it; until then the old file stays as it was, and
// on any failure or signal the temporary is removed. A name that is a
// symlink keeps its link: the file it points to is the one replaced, its
// temporary in that file's folder. A link is followed only to a regular
// file or to a name not made yet, and only where each link on the way is
// the running user's or belongs to the owner of that file (of the folder,
// for a name not made yet); any other is refused as permission denied and
// nothing is made. The new file gets the old one's owner and group (as far
// as the system permits), mode and access ACL.
struct Replacement;
void replacementAbandon(Replacement& r);

struct Replacement {
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { replacementAbandon(*this); }

  std::string path;       // host path of the file replaced
  std::string temporary;  // host path of its temporary
  int fd = -1;            // the temporary, open for writing
  int signalSlot = -1;    // where the signal clean-up holds the temporary
  int folder = -1;        // the folder of both, open while the replacement is
};
// keepOld: the temporary starts with the old file's bytes (an append).
int replacementBegin(const std::string& hostPath, bool keepOld, Replacement& r);
int replacementCommit(Replacement& r);
// A whole file replaced with the bytes through a Replacement, by host path.
int writeHostFileReplacing(const std::string& hostPath, const std::string& bytes);

}  // namespace klg
