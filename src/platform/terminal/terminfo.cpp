#include "platform/terminal/terminfo.h"

// term.h defines every capability name as a macro; it stays the last include.
#include <term.h>

namespace klg {
namespace {

// The keys taken from terminfo: the ones whose meaning does not vary between
// entries. (kf11 and up mean F11, Shift+F1 or Shift+F3 depending on the
// entry, so the built-in forms decide those.)
struct KeyCapability {
  const char* name;
  Key key;
};
const KeyCapability kKeyCapabilities[] = {
    {"kcuu1", Key::extendedCode(72)}, {"kcud1", Key::extendedCode(80)},
    {"kcub1", Key::extendedCode(75)}, {"kcuf1", Key::extendedCode(77)},
    {"khome", Key::extendedCode(71)}, {"kend", Key::extendedCode(79)},
    {"kpp", Key::extendedCode(73)},   {"knp", Key::extendedCode(81)},
    {"kich1", Key::extendedCode(82)}, {"kdch1", Key::extendedCode(83)},
    {"kf1", Key::extendedCode(59)},   {"kf2", Key::extendedCode(60)},
    {"kf3", Key::extendedCode(61)},   {"kf4", Key::extendedCode(62)},
    {"kf5", Key::extendedCode(63)},   {"kf6", Key::extendedCode(64)},
    {"kf7", Key::extendedCode(65)},   {"kf8", Key::extendedCode(66)},
    {"kf9", Key::extendedCode(67)},   {"kf10", Key::extendedCode(68)},
};

// A string capability without its padding ("$<5>": delays for terminals of
// old, which nothing here sends at a speed that needs them).
std::string capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
  std::string text = value;
  for (size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    text.erase(at, end - at + 1);
  }
  return text;
}

std::string refusal(const std::string& term, const std::string& what) {
  return "this terminal (TERM=" + term + ") " + what + "; use an xterm-compatible terminal";
}

}  // namespace

bool describeTerminal(const char* term, int fd, TerminalDescription& out, std::string& error) {
  if (term == nullptr || *term == '\0') {
    error = "TERM is not set, so the terminal is unknown; use an xterm-compatible terminal";
    return false;
  }
  int status = 0;
  if (setupterm(term, fd, &status) != 0) {  // curses OK
    // status 0: no such entry; -1: no terminfo database at all.
    error = refusal(term, status == 0 ? "is not in the terminfo database"
                                      : "cannot be looked up: no terminfo database");
    return false;
  }
  std::string cup = capability("cup");
  out = TerminalDescription{};
  for (const KeyCapability& k : kKeyCapabilities) {
    std::string sequence = capability(k.name);
    // Single bytes (DEL as Delete, Ctrl+letters) are typed characters too.
    if (sequence.size() >= 2 && sequence[0] == '\x1b') out.keys.emplace_back(sequence, k.key);
  }
  out.acsc = capability("acsc");
  out.smacs = capability("smacs");
  out.rmacs = capability("rmacs");
  out.enacs = capability("enacs");
  del_curterm(cur_term);
  if (cup.empty()) {
    error = refusal(term, "cannot address the cursor");
    return false;
  }
  return true;
}

}  // namespace klg
