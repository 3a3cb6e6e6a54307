#include "platform/terminal/keydecoder.h"

#include <array>
#include <vector>

#include "platform/cp437.h"

namespace klg {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCtrlS = 0x13;
constexpr size_t kMaxRaw = 32;  // no terminal's key sequence is longer
constexpr size_t kMaxParams = 16;  // longer parameter strings mark an unknown sequence

// Cursor and editing keys; PC extended codes plain, with Ctrl, with Alt.
enum Nav { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };
constexpr uint8_t kNavCodes[][3] = {
    {72, 141, 152},  // Up
    {80, 145, 160},  // Down
    {75, 115, 155},  // Left
    {77, 116, 157},  // Right
    {71, 119, 151},  // Home
    {79, 117, 159},  // End
    {73, 132, 153},  // PgUp
    {81, 118, 161},  // PgDn
    {82, 146, 162},  // Insert
    {83, 147, 163},  // Delete
};

// Modifier parameter of the xterm forms: 1 + Shift 1 + Alt 2 + Ctrl 4.
constexpr int kModPlain = 1, kModShift = 2, kModAlt = 3, kModCtrl = 5;

std::optional<Key> navKey(Nav nav, int mod) {
  switch (mod) {
    case kModPlain:
    case kModShift:  // the PC gives Shift+cursor key the plain code
      return Key::extendedCode(kNavCodes[nav][0]);
    case kModCtrl: return Key::extendedCode(kNavCodes[nav][1]);
    case kModAlt: return Key::extendedCode(kNavCodes[nav][2]);
    default: return std::nullopt;
  }
}

// Function key n (1-12) with a modifier.
std::optional<Key> fnKey(int n, int mod) {
  int base = 0;
  if (n >= 1 && n <= 10) {
    switch (mod) {
      case kModPlain: base = 59; break;
      case kModShift: base = 84; break;
      case kModCtrl: base = 94; break;
      case kModAlt: base = 104; break;
      default: return std::nullopt;
    }
    return Key::extendedCode(static_cast<uint8_t>(base + n - 1));
  }
  if (n == 11 || n == 12) {
    switch (mod) {
      case kModPlain: base = 133; break;
      case kModShift: base = 135; break;
      case kModCtrl: base = 137; break;
      case kModAlt: base = 139; break;
      default: return std::nullopt;
    }
    return Key::extendedCode(static_cast<uint8_t>(base + n - 11));
  }
  return std::nullopt;
}

// The parameters of a sequence: numbers separated by ';', an empty one is
// -1. Nothing when the text holds anything else (private markers, ':').
std::optional<std::vector<int>> parseParams(const std::string& text) {
  std::vector<int> values;
  int value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // No key has a number this large; it only has to stay unknown.
      if (value < 100000) value = (value < 0 ? 0 : value) * 10 + (c - '0');
    } else if (c == ';') {
      values.push_back(value);
      value = -1;
    } else {
      return std::nullopt;
    }
  }
  if (!text.empty()) values.push_back(value);
  return values;
}

// The modifier of a letter-final sequence: "1;5H" (xterm) or "5H" (older).
int letterModifier(const std::vector<int>& p) {
  if (p.size() >= 2) return p[1] < 0 ? kModPlain : p[1];
  if (p.size() == 1 && p[0] > 1) return p[0];
  return kModPlain;
}

// Keys named by the final letter of CSI and SS3 sequences.
std::optional<Key> letterKey(uint8_t final, int mod) {
  switch (final) {
    case 'A': return navKey(Up, mod);
    case 'B': return navKey(Down, mod);
    case 'C': return navKey(Right, mod);
    case 'D': return navKey(Left, mod);
    case 'H': return navKey(Home, mod);
    case 'F': return navKey(End, mod);
    case 'P': return fnKey(1, mod);
    case 'Q': return fnKey(2, mod);
    case 'R': return fnKey(3, mod);
    case 'S': return fnKey(4, mod);
    default: return std::nullopt;
  }
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) byte(static_cast<uint8_t>(c));
}

void KeyDecoder::timeout() {
  if (state_ == State::Escape) emit(Key::character(kEsc));
  state_ = State::Ground;
}

std::optional<Key> KeyDecoder::next() {
  if (out_.empty()) return std::nullopt;
  Key k = out_.front();
  out_.pop_front();
  return k;
}

bool KeyDecoder::terminalSequence() {
  for (const auto& [sequence, key] : options_.sequences) {
    if (sequence == raw_) {
      emit(key);
      return true;
    }
  }
  return false;
}

void KeyDecoder::byte(uint8_t b) {
  if (state_ != State::Ground && state_ != State::Utf8 && raw_.size() < kMaxRaw)
    raw_ += static_cast<char>(b);
  switch (state_) {
    case State::Ground:
      ground(b);
      return;

    case State::Escape:
      if (b == '[') {
        state_ = State::Csi;
        params_.clear();
        intermediate_ = false;
      } else if (b == 'O') {
        state_ = State::Ss3;
        params_.clear();
        intermediate_ = false;
      } else if (b == kEsc) {
        emit(Key::character(kEsc));  // the first ESC stood alone; the second may start a sequence
        raw_.assign(1, static_cast<char>(kEsc));
      } else if (b >= 0xC2 && b <= 0xF4 && options_.utf8) {
        state_ = State::Ground;
        ground(b);  // Alt + a UTF-8 character: read it whole, then drop it
        utf8Drop_ = true;
      } else {
        state_ = State::Ground;
        terminalSequence();  // otherwise Alt+key: dropped
      }
      return;

    case State::Csi:
      if (b == '[' && params_.empty() && !intermediate_) {
        state_ = State::CsiBracket;
      } else if (b >= 0x30 && b <= 0x3F) {
        if (params_.size() <= kMaxParams) params_ += static_cast<char>(b);
      } else if (b == '$') {
        finishCsi(b);  // rxvt ends its Shift forms with '$'
      } else if (b >= 0x20 && b <= 0x2F) {
        intermediate_ = true;
      } else if (b >= 0x40 && b <= 0x7E) {
        finishCsi(b);
      } else {
        state_ = State::Ground;  // cannot belong to the sequence: drop it, read the byte afresh
        ground(b);
      }
      return;

    case State::CsiBracket:
      state_ = State::Ground;
      if (terminalSequence()) return;
      if (b >= 'A' && b <= 'E') {
        if (auto k = fnKey(b - 'A' + 1, kModPlain)) emit(*k);
      } else if (b < 0x20 || b >= 0x7F) {
        ground(b);
      }
      return;

    case State::Ss3:
      if (b >= 0x30 && b <= 0x3F) {
        if (params_.size() <= kMaxParams) params_ += static_cast<char>(b);
      } else if (b >= 0x20 && b <= 0x7E) {
        finishSs3(b);
      } else {
        state_ = State::Ground;
        ground(b);
      }
      return;

    case State::Utf8:
      if (b < 0x80 || b > 0xBF) {
        state_ = State::Ground;  // broken character: dropped
        ground(b);
        return;
      }
      utf8Code_ = (utf8Code_ << 6) | (b & 0x3F);
      if (--utf8Need_ > 0) return;
      state_ = State::Ground;
      {
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        bool valid = utf8Code_ >= kMin[utf8Len_] && utf8Code_ <= 0x10FFFF &&
                     !(utf8Code_ >= 0xD800 && utf8Code_ <= 0xDFFF);
        if (valid && !utf8Drop_) {
          if (uint8_t cp = unicodeToCp437High(utf8Code_)) emit(Key::character(cp));
        }
      }
      return;
  }
}

void KeyDecoder::ground(uint8_t b) {
  bool cr = false;
  utf8Drop_ = false;
  if (b == kEsc) {
    state_ = State::Escape;
    raw_.assign(1, static_cast<char>(kEsc));
  } else if (b == kCtrlS) {
    emit(Key::pauseRequest());
  } else if (b == '\r') {
    emit(Key::character(13));
    cr = true;
  } else if (b == '\n') {
    if (!afterCr_) emit(Key::character(13));
  } else if (b == 0x7F || b == 0x08) {
    emit(Key::character(8));
  } else if (b == 0) {
    // NUL (Ctrl+Space) has no PC character: dropped.
  } else if (b < 0x80) {
    emit(Key::character(b));
  } else if (!options_.utf8) {
    if (uint8_t c = options_.typedHigh[b - 0x80]) emit(Key::character(c));
  } else if (b >= 0xC2 && b <= 0xF4) {
    state_ = State::Utf8;
    utf8Len_ = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    utf8Need_ = utf8Len_ - 1;
    utf8Code_ = b & (0x7F >> utf8Len_);
  }
  // Other bytes of 0x80 and above cannot start a UTF-8 character: dropped.
  afterCr_ = cr;
}

void KeyDecoder::finishCsi(uint8_t final) {
  state_ = State::Ground;
  afterCr_ = false;
  if (terminalSequence()) return;
  if (intermediate_ || params_.size() > kMaxParams) return;
  auto parsed = parseParams(params_);
  if (!parsed) return;
  const std::vector<int>& p = *parsed;

  if (final == '~' || final == '^' || final == '$' || final == '@') {
    if (p.empty() || p.size() > 2) return;
    int n = p[0];
    int mod = p.size() == 2 && p[1] >= 0 ? p[1] : kModPlain;
    if (final != '~') {
      if (p.size() != 1) return;
      mod = final == '^' ? kModCtrl : final == '$' ? kModShift : 6;
    }
    std::optional<Key> k;
    switch (n) {
      case 1: case 7: k = navKey(Home, mod); break;
      case 2: k = navKey(Ins, mod); break;
      case 3: k = navKey(Del, mod); break;
      case 4: case 8: k = navKey(End, mod); break;
      case 5: k = navKey(PgUp, mod); break;
      case 6: k = navKey(PgDn, mod); break;
      case 11: case 12: case 13: case 14: case 15: k = fnKey(n - 10, mod); break;
      case 17: case 18: case 19: case 20: case 21: k = fnKey(n - 11, mod); break;
      case 23: case 24:
        if (options_.shiftF1F2At23And24 && mod == kModPlain)
          k = fnKey(n - 22, kModShift);
        else
          k = fnKey(n - 12, mod);
        break;
      // Shifted function keys of the Linux console and rxvt.
      case 25: case 26: if (mod == kModPlain) k = fnKey(n - 22, kModShift); break;
      case 28: case 29: if (mod == kModPlain) k = fnKey(n - 23, kModShift); break;
      case 31: case 32: case 33: case 34:
        if (mod == kModPlain) k = fnKey(n - 24, kModShift);
        break;
      default: break;
    }
    if (k) emit(*k);
    return;
  }

  if (final >= 'a' && final <= 'd' && p.empty()) {  // rxvt Shift+cursor key
    static constexpr Nav kShifted[] = {Up, Down, Right, Left};
    if (auto k = navKey(kShifted[final - 'a'], kModShift)) emit(*k);
    return;
  }
  if (final == 'Z' && p.empty()) {  // Shift+Tab
    emit(Key::extendedCode(15));
    return;
  }
  if (auto k = letterKey(final, letterModifier(p))) emit(*k);
}

void KeyDecoder::finishSs3(uint8_t final) {
  state_ = State::Ground;
  afterCr_ = false;
  if (terminalSequence()) return;
  if (params_.size() > kMaxParams) return;
  auto parsed = parseParams(params_);
  if (!parsed) return;
  if (final >= 'a' && final <= 'd' && parsed->empty()) {  // rxvt Ctrl+cursor key
    static constexpr Nav kCtrl[] = {Up, Down, Right, Left};
    if (auto k = navKey(kCtrl[final - 'a'], kModCtrl)) emit(*k);
    return;
  }
  if (parsed->empty()) {
    // The numeric keypad in application mode.
    static constexpr std::string_view kKeypad = "*+,-./0123456789";
    if (final == 'M') {
      emit(Key::character(13));
      return;
    }
    if (final == 'X') {
      emit(Key::character('='));
      return;
    }
    if (final >= 'j' && final <= 'y') {
      emit(Key::character(static_cast<uint8_t>(kKeypad[final - 'j'])));
      return;
    }
  }
  if (auto k = letterKey(final, letterModifier(*parsed))) emit(*k);
}

}  // namespace klg
