// Key scripts: the keys of a scripted run, written as text.
//
// Every byte is one key typed, except CR and LF (ignored) and "<": "<<" is
// the key "<", "<Name>" a named key (case-blind), "<Chr:N>" the character of
// code N, "<Key:N>" the extended code N, "<Pause>" the pause request (which
// any look takes, waiting or not), "<Snap>" a screen-log frame and
// "<Poll:NAME>" / "<Poll:c>" a key that a look without waiting may take.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/console.h"

namespace klg {

struct ScriptItem {
  enum class Kind { Key, Poll, Snap };
  Kind kind = Kind::Key;
  Key key;
};

// Parses a whole script; on an unknown name returns false and a message.
bool parseKeyScript(std::string_view text, std::vector<ScriptItem>& items, std::string& error);

}  // namespace klg
