// Names given to finished files without ever replacing one, and the
// temporaries of runs that ended before they could give them.
#pragma once
#include <string>

namespace klg {

// Moves the file to the name unless that name is taken: 0, EEXIST when it
// is, or another errno. Where the file system cannot rename without
// replacing, a hard link and the removal of the old name do it.
int renameNoReplace(const std::string& from, const std::string& to);

// "FOLDER/BASE.<pid>.klgtmp": this process's temporary for a file named
// from BASE, which no other process shares.
std::string ownTemporary(const std::string& folder, const std::string& base);

// Removes the temporaries BASE.<pid>.klgtmp of the folder whose process has
// ended (or is this one): what a run killed outright left. A live
// instance's temporary stays.
void removeEndedTemporaries(const std::string& folder, const std::string& base);
// The same in a folder already open.
void removeEndedTemporariesAt(int folder, const std::string& base);

}  // namespace klg
