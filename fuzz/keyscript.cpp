// The key-script parser.
#include "shared.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace klgfuzz {
namespace {

// Checks the key-script parser against a second, simpler reading of the same syntax, then checks
// that parsed items survive being written out and parsed again. The input is the script text
// itself. referenceScript splits it into items and asks referenceKey about the names in angle
// brackets; its answer is a list of items, a refusal, or no expectation at all. Accepted items
// then go through scriptFor and the parser once more, and sameItems compares kinds and keys.
bool sameItems(const std::vector<klg::ScriptItem>& a, const std::vector<klg::ScriptItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || !(a[i].key == b[i].key)) return false;
  return true;
}

// A script for the items, written with the plainest names.
std::string scriptFor(const std::vector<klg::ScriptItem>& items) {
  std::string out;
  for (const auto& item : items) {
    const klg::Key& k = item.key;
    // Keys are written by number, so up becomes Key:72 and Enter becomes Chr:13, which needs no
    // table of names here.
    std::string key = k.pause ? "Pause" : k.extended() ? "Key:" + std::to_string(k.ext) : "Chr:" + std::to_string(k.ch);
    switch (item.kind) {
      case klg::ScriptItem::Kind::Snap: out += "<Snap>"; break;
      case klg::ScriptItem::Kind::Poll: out += "<Poll:" + key + ">"; break;
      case klg::ScriptItem::Kind::Key:
        // A single < would open a name, so the character is doubled. CR and LF need the numbered
        // form because bare line ends in a script are skipped.
        if (!k.extended() && k.ch == '<') out += "<<";
        else if (!k.extended() && k.ch != '\r' && k.ch != '\n') out += static_cast<char>(k.ch);
        else out += "<" + key + ">";
        break;
    }
  }
  return out;
}

// The keys the script syntax names, as the PC keyboard reports them.
std::optional<klg::Key> referenceKey(std::string name, bool& known) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // An empty result has two meanings: with known still true the name is malformed and the script
  // must be refused, with known false the outcome is left open.
  known = true;
  auto number = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty()) return std::nullopt;
    int v = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
      // Checking after each digit keeps v from overflowing on long digit strings. 255 passes, 256
      // does not, and 007 is 7.
      if (v > 255) return std::nullopt;
    }
    return v;
  };
  static const std::pair<const char*, klg::Key> kNamed[] = {
      {"enter", klg::Key::character(13)},     {"esc", klg::Key::character(27)},
      {"bs", klg::Key::character(8)},         {"tab", klg::Key::character(9)},
      {"up", klg::Key::extendedCode(72)},     {"down", klg::Key::extendedCode(80)},
      {"left", klg::Key::extendedCode(75)},   {"right", klg::Key::extendedCode(77)},
      {"home", klg::Key::extendedCode(71)},   {"end", klg::Key::extendedCode(79)},
      {"pgup", klg::Key::extendedCode(73)},   {"pgdn", klg::Key::extendedCode(81)},
      {"ins", klg::Key::extendedCode(82)},    {"del", klg::Key::extendedCode(83)},
      {"ctrlhome", klg::Key::extendedCode(119)}, {"ctrlend", klg::Key::extendedCode(117)},
      {"ctrlf7", klg::Key::extendedCode(100)},   {"ctrlf8", klg::Key::extendedCode(101)},
      {"pause", klg::Key::pauseRequest()}};
  for (const auto& [n, k] : kNamed)
    if (name == n) return k;
  std::string_view v(name);
  // This stands before the numeric forms, so chr:-5 leaves the outcome open instead of counting as
  // a refusal.
  if (v.find('-') != std::string_view::npos || v.find('+') != std::string_view::npos) {
    known = false;  // signed numbers are not part of the syntax
    return std::nullopt;
  }
  if (v.substr(0, 4) == "chr:") {
    if (auto c = number(v.substr(4))) return klg::Key::character(static_cast<uint8_t>(*c));
    return std::nullopt;
  }
  if (v.substr(0, 4) == "key:") {
    if (auto c = number(v.substr(4))) return klg::Key::extendedCode(static_cast<uint8_t>(*c));
    return std::nullopt;
  }
  if (v.substr(0, 6) == "shiftf") {
    auto f = number(v.substr(6));
    // Shift+F1 to Shift+F8 are codes 84 to 91.
    if (f && *f >= 1 && *f <= 8) return klg::Key::extendedCode(static_cast<uint8_t>(83 + *f));
    known = false;
    return std::nullopt;
  }
  if (v.size() >= 2 && v[0] == 'f') {
    auto f = number(v.substr(1));
    // F1 to F10 are codes 59 to 68. Other numbers, such as f11, fall through to the unknown names
    // below.
    if (f && *f >= 1 && *f <= 10) return klg::Key::extendedCode(static_cast<uint8_t>(58 + *f));
  }
  known = false;  // a name outside the documented set: no expectation
  return std::nullopt;
}

// The items of a script by its syntax; nothing when a name outside the
// documented set leaves the outcome open, and refused set when the script
// cannot be read.
std::optional<std::vector<klg::ScriptItem>> referenceScript(std::string_view text, bool& refused) {
  std::vector<klg::ScriptItem> items;
  refused = false;
  // The loop has no step of its own: each branch must move i past what it consumed before it
  // continues.
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '<') {
      items.push_back({klg::ScriptItem::Kind::Key, klg::Key::character(static_cast<uint8_t>(c))});
      ++i;
      continue;
    }
    // The doubled < has to be tested before the search for a closing >, or <<a> would be taken as
    // a name.
    if (i + 1 < text.size() && text[i + 1] == '<') {
      items.push_back({klg::ScriptItem::Kind::Key, klg::Key::character('<')});
      i += 2;
      continue;
    }
    size_t close = text.find('>', i + 1);
    if (close == std::string_view::npos) {
      refused = true;
      return std::nullopt;
    }
    std::string name(text.substr(i + 1, close - i - 1));
    i = close + 1;
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    bool known = true;
    if (lower == "snap") {
      items.push_back({klg::ScriptItem::Kind::Snap, klg::Key{}});
      continue;
    }
    klg::ScriptItem::Kind kind = klg::ScriptItem::Kind::Key;
    std::optional<klg::Key> key;
    if (lower.substr(0, 5) == "poll:") {
      kind = klg::ScriptItem::Kind::Poll;
      // Taken from name and not from lower, so a single polled character keeps its case: <Poll:Y>
      // polls for Y, not y. A lone digit is that character too, not a key number.
      std::string inner = name.substr(5);
      if (inner.size() == 1) key = klg::Key::character(static_cast<uint8_t>(inner[0]));
      else key = referenceKey(inner, known);
    } else {
      key = referenceKey(name, known);
    }
    // Tested before the missing key, since an unknown name also comes back without one and would
    // otherwise count as a refusal. The rest of the script is then not judged.
    if (!known) return std::nullopt;
    if (!key) {
      refused = true;
      return std::nullopt;
    }
    items.push_back({kind, *key});
  }
  return items;
}

void fuzzKeyScript(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<klg::ScriptItem> items;
  std::string error;
  bool ok = klg::parseKeyScript(text, items, error);
  bool refused = false;
  auto want = referenceScript(text, refused);
  // At most one of refused and want is set. When neither is, the parser may accept or refuse, and
  // just the checks below apply.
  if (refused) check(!ok, "a key script that cannot be read was accepted");
  if (want) {
    check(ok, ("a readable key script was refused: " + error).c_str());
    check(sameItems(items, *want), "the keys of a key script");
  }
  if (!ok) {
    check(!error.empty(), "a refused key script without a message");
    return;
  }
  std::string again = scriptFor(items);
  std::vector<klg::ScriptItem> reparsed;
  if (!klg::parseKeyScript(again, reparsed, error)) fail("the script of parsed items was refused: " + error);
  check(sameItems(items, reparsed), "the script of parsed items gave other items");
}

const Registration kHarness{"keyscript", fuzzKeyScript};

}  // namespace
}  // namespace klgfuzz
