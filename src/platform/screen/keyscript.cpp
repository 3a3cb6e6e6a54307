#include "platform/screen/keyscript.h"

#include <charconv>
#include <optional>

namespace klg {
namespace {

struct NamedKey {
  const char* name;
  Key key;
};

// Names here must be lower case, because namedKey lowers the script's name before comparing.
const NamedKey kNames[] = {
    {"enter", Key::character(13)},     {"esc", Key::character(27)},
    {"bs", Key::character(8)},         {"tab", Key::character(9)},
    {"up", Key::extendedCode(72)},     {"down", Key::extendedCode(80)},
    {"left", Key::extendedCode(75)},   {"right", Key::extendedCode(77)},
    {"home", Key::extendedCode(71)},   {"end", Key::extendedCode(79)},
    {"pgup", Key::extendedCode(73)},   {"pgdn", Key::extendedCode(81)},
    {"ins", Key::extendedCode(82)},    {"del", Key::extendedCode(83)},
    {"ctrlhome", Key::extendedCode(119)}, {"ctrlend", Key::extendedCode(117)},
    {"ctrlf7", Key::extendedCode(100)},   {"ctrlf8", Key::extendedCode(101)},
    {"pause", Key::pauseRequest()},
};

std::string lower(std::string_view s) {
  std::string out(s);
  // The names are ASCII, as in the C locale the module runs in, with no
  // call into the C library's tables at every start.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

// The whole text must be a number from 0 to 255: "12x", "256" and an empty text give nothing.
// from_chars accepts a minus sign, hence the test for negative values.
std::optional<int> number(std::string_view s) {
  int value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size() || value < 0 || value > 255) return std::nullopt;
  return value;
}

std::optional<Key> namedKey(std::string_view name) {
  std::string n = lower(name);
  for (const auto& k : kNames)
    if (n == k.name) return k.key;
  if (n.size() >= 2 && n[0] == 'f') {
    // F1 gives 59 and F10 gives 68; "f11" fails the range test and ends as an unknown name.
    if (auto f = number(n.substr(1)); f && *f >= 1 && *f <= 10)
      return Key::extendedCode(static_cast<uint8_t>(58 + *f));
  }
  // Shift+F1 gives 84 and Shift+F8 gives 91.
  if (n.rfind("shiftf", 0) == 0) {
    if (auto f = number(n.substr(6)); f && *f >= 1 && *f <= 8)
      return Key::extendedCode(static_cast<uint8_t>(83 + *f));
  }
  if (n.rfind("chr:", 0) == 0) {
    if (auto c = number(n.substr(4))) return Key::character(static_cast<uint8_t>(*c));
  }
  if (n.rfind("key:", 0) == 0) {
    if (auto c = number(n.substr(4))) return Key::extendedCode(static_cast<uint8_t>(*c));
  }
  return std::nullopt;
}

}  // namespace

bool parseKeyScript(std::string_view text, std::vector<ScriptItem>& items, std::string& error) {
  items.clear();
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '<') {
      items.push_back({ScriptItem::Kind::Key, Key::character(static_cast<uint8_t>(c))});
      ++i;
      continue;
    }
    // Tested before the search for ">", or the second "<" would be read as the start of a name.
    if (i + 1 < text.size() && text[i + 1] == '<') {
      items.push_back({ScriptItem::Kind::Key, Key::character('<')});
      i += 2;
      continue;
    }
    size_t close = text.find('>', i + 1);
    if (close == std::string_view::npos) {
      // The offset i counts from 0, the message from 1.
      error = "unterminated key name at byte " + std::to_string(i + 1);
      return false;
    }
    std::string_view name = text.substr(i + 1, close - i - 1);
    i = close + 1;
    std::string n = lower(name);
    if (n == "snap") {
      items.push_back({ScriptItem::Kind::Snap, Key{}});
      continue;
    }
    if (n.rfind("poll:", 0) == 0) {
      // Cut from the name as written, not from the lowered copy, so that "<Poll:Y>" keeps its
      // capital. The name ends at the first ">", so polling for that character takes
      // "<Poll:Chr:62>".
      std::string_view inner = name.substr(5);
      std::optional<Key> key;
      if (inner.size() == 1)
        key = Key::character(static_cast<uint8_t>(inner[0]));
      else
        key = namedKey(inner);
      if (!key) {
        error = "unknown key name <" + std::string(name) + ">";
        return false;
      }
      items.push_back({ScriptItem::Kind::Poll, *key});
      continue;
    }
    auto key = namedKey(name);
    if (!key) {
      error = "unknown key name <" + std::string(name) + ">";
      return false;
    }
    items.push_back({ScriptItem::Kind::Key, *key});
  }
  return true;
}

}  // namespace klg
