/*
 * Feeds terminal input to KeyDecoder and compares the keys that come out with the DOS style codes
 * expected. Most tests go through decode(), which feeds the bytes, plays timeouts where marked and
 * collects the keys, and describe(), which turns key lists into text for comparison. The same
 * input is often fed both whole and byte by byte, since a terminal may deliver a sequence in
 * pieces. Further tests change the options: the terminal's own sequences, the meaning of two
 * function key codes and a single-byte locale.
 */
#include "platform/terminal/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"

namespace klg {
namespace {

// Not fed: marks "time passed with nothing more" in a case (0xFE is never
// part of UTF-8 or of a sequence).
constexpr char kTimeout = '\xfe';
// The marker as a literal, so that it can be joined to the neighbouring strings of a case. Keeping
// it a separate literal also ends the hex escape: written as one, \xfe followed by a would be read
// as a longer number.
#define TIMEOUT "\xfe"


// A plain character key from a code page 437 code; the cast keeps codes above 127 in the unsigned
// byte range.
Key ch(int c) { return Key::character(static_cast<uint8_t>(c)); }
// A key without a character of its own, such as an arrow or function key, given by its extended
// code.
Key ext(int code) { return Key::extendedCode(static_cast<uint8_t>(code)); }

// The input is a std::string because one case holds a NUL byte, which would end a C string.
struct Case {
  const char* name;
  std::string input;  // TIMEOUT stands for a timeout, everything else is fed
  std::vector<Key> keys;
};

// Writes a character as [13] and an extended key as [0,72], so a failed comparison shows readable
// codes. The two forms keep character 72, the letter H, apart from extended code 72, the up arrow.
// A pause request is tested first and has its own mark.
std::string describe(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& k : keys)
    s += k.pause ? "[pause]" : k.extended() ? "[0," + std::to_string(k.ext) + "]" : "[" + std::to_string(k.ch) + "]";
  return s;
}

// Feeds the case whole (split only at timeouts), or one byte at a time.
std::vector<Key> decode(const std::string& input, bool byteByByte, KeyDecoder::Options opt = {}) {
  // A fresh decoder for each call, so that nothing held back by one case reaches the next.
  KeyDecoder d(opt);
  std::vector<Key> out;
  auto drain = [&] {
    while (auto k = d.next()) out.push_back(*k);
  };
  // Bytes gathered since the last feed.
  std::string chunk;
  // Keys are drained after each feed, so they are collected in the order in which they were
  // decoded.
  auto feedChunk = [&] {
    d.feed(chunk);
    chunk.clear();
    drain();
  };
  for (char c : input) {
    // Bytes before the marker must reach the decoder first, as a timeout acts on what it holds.
    // For Esc, timeout, q, the Esc is fed and held, the timeout releases it as key 27, and only
    // then is q fed.
    if (c == kTimeout) {
      feedChunk();
      d.timeout();
      drain();
    } else {
      chunk += c;
      if (byteByByte) feedChunk();
    }
  }
  // Feeds the rest without a timeout after it. A sequence still unfinished here gives no key,
  // which is why a single Esc with no marker expects an empty list. In byte by byte mode the chunk
  // is already empty.
  feedChunk();
  return out;
}

// The table is built once, on the first call, and shared from then on.
const std::vector<Case>& cases() {
  // In the xterm forms the number after the semicolon is the modifier: 2 is Shift, 3 Alt and 5
  // Ctrl. The function key codes run in blocks of ten: plain from 59, Shift from 84, Ctrl from 94
  // and Alt from 104. So ESC [ 19 ; 5 ~ is F8 with Ctrl, 94 + 7 = 101. Shift with a cursor key
  // gives the plain key. An unknown or broken sequence is dropped whole, so that its tail is not
  // taken for typed text, while the key that cuts it short still counts.
  static const std::vector<Case> all = {
      // Cursor keys: CSI, SS3 (application mode), with a Shift modifier.
      {"up csi", "\x1b[A", {ext(72)}},
      {"down csi", "\x1b[B", {ext(80)}},
      {"right csi", "\x1b[C", {ext(77)}},
      {"left csi", "\x1b[D", {ext(75)}},
      {"up ss3", "\x1bOA", {ext(72)}},
      {"down ss3", "\x1bOB", {ext(80)}},
      {"right ss3", "\x1bOC", {ext(77)}},
      {"left ss3", "\x1bOD", {ext(75)}},
      {"shift up xterm", "\x1b[1;2A", {ext(72)}},
      {"shift up rxvt", "\x1b[a", {ext(72)}},
      {"ctrl right", "\x1b[1;5C", {ext(116)}},
      {"ctrl left rxvt", "\x1bOd", {ext(115)}},
      // Home, End and the editing keys.
      {"home csi", "\x1b[H", {ext(71)}},
      {"home ss3", "\x1bOH", {ext(71)}},
      {"home 1~", "\x1b[1~", {ext(71)}},
      {"home rxvt 7~", "\x1b[7~", {ext(71)}},
      {"end csi", "\x1b[F", {ext(79)}},
      {"end ss3", "\x1bOF", {ext(79)}},
      {"end 4~", "\x1b[4~", {ext(79)}},
      {"end rxvt 8~", "\x1b[8~", {ext(79)}},
      {"pgup", "\x1b[5~", {ext(73)}},
      {"pgdn", "\x1b[6~", {ext(81)}},
      {"insert", "\x1b[2~", {ext(82)}},
      {"delete", "\x1b[3~", {ext(83)}},
      {"ctrl home xterm", "\x1b[1;5H", {ext(119)}},
      {"ctrl home rxvt", "\x1b[7^", {ext(119)}},
      {"ctrl end xterm", "\x1b[1;5F", {ext(117)}},
      {"ctrl end rxvt", "\x1b[8^", {ext(117)}},
      {"ctrl pgup", "\x1b[5;5~", {ext(132)}},
      // Function keys.
      {"f1 ss3", "\x1bOP", {ext(59)}},
      {"f2 ss3", "\x1bOQ", {ext(60)}},
      {"f3 ss3", "\x1bOR", {ext(61)}},
      {"f4 ss3", "\x1bOS", {ext(62)}},
      {"f1 11~", "\x1b[11~", {ext(59)}},
      {"f4 14~", "\x1b[14~", {ext(62)}},
      {"f1 linux", "\x1b[[A", {ext(59)}},
      {"f3 linux", "\x1b[[C", {ext(61)}},
      {"f5 linux", "\x1b[[E", {ext(63)}},
      {"f5", "\x1b[15~", {ext(63)}},
      {"f6", "\x1b[17~", {ext(64)}},
      {"f7", "\x1b[18~", {ext(65)}},
      {"f8", "\x1b[19~", {ext(66)}},
      {"f9", "\x1b[20~", {ext(67)}},
      {"f10", "\x1b[21~", {ext(68)}},
      {"f11 xterm", "\x1b[23~", {ext(133)}},
      {"shift f1 xterm", "\x1b[1;2P", {ext(84)}},
      {"shift f1 ss3", "\x1bO2P", {ext(84)}},
      {"shift f2", "\x1b[1;2Q", {ext(85)}},
      {"shift f3 xterm", "\x1b[1;2R", {ext(86)}},
      {"shift f3 ss3", "\x1bO2R", {ext(86)}},
      {"shift f3 linux", "\x1b[25~", {ext(86)}},
      {"shift f4", "\x1b[1;2S", {ext(87)}},
      {"shift f5", "\x1b[15;2~", {ext(88)}},
      {"shift f6", "\x1b[17;2~", {ext(89)}},
      {"shift f7", "\x1b[18;2~", {ext(90)}},
      {"shift f8", "\x1b[19;2~", {ext(91)}},
      {"shift f5 linux", "\x1b[28~", {ext(88)}},
      {"shift f6 linux", "\x1b[29~", {ext(89)}},
      {"shift f7 linux", "\x1b[31~", {ext(90)}},
      {"shift f8 linux", "\x1b[32~", {ext(91)}},
      {"ctrl f7", "\x1b[18;5~", {ext(100)}},
      {"ctrl f7 rxvt", "\x1b[18^", {ext(100)}},
      {"ctrl f8", "\x1b[19;5~", {ext(101)}},
      {"ctrl f8 rxvt", "\x1b[19^", {ext(101)}},
      {"alt f1", "\x1b[1;3P", {ext(104)}},
      // Enter, Backspace, plain and control characters.
      {"cr is enter", "\r", {ch(13)}},
      {"lf is enter", "\n", {ch(13)}},
      {"cr lf is one enter", "\r\n", {ch(13)}},
      {"two enters", "\r\r\n\n", {ch(13), ch(13), ch(13)}},
      {"del is backspace", "\x7f", {ch(8)}},
      {"bs is backspace", "\b", {ch(8)}},
      {"text", "aZ9 <", {ch('a'), ch('Z'), ch('9'), ch(' '), ch('<')}},
      {"tab and ctrl letters", "\t\x01\x1a", {ch(9), ch(1), ch(26)}},
      {"ctrl s is the pause request", "a\x13" "b", {ch('a'), Key::pauseRequest(), ch('b')}},
      {"ctrl l and ctrl q stay keys", "\x0c\x11", {ch(12), ch(17)}},
      {"nul dropped", std::string("x\0y", 3), {ch('x'), ch('y')}},
      {"keypad enter and digit", "\x1bOM\x1bOp\x1bOy", {ch(13), ch('0'), ch('9')}},
      // Esc alone and Esc next to sequences.
      {"lone esc after timeout", "\x1b" TIMEOUT, {ch(27)}},
      {"esc waits for the timeout", "\x1b", {}},
      {"esc then sequence at once", "\x1b\x1b[A", {ch(27), ext(72)}},
      {"two lone escs", "\x1b\x1b" TIMEOUT, {ch(27), ch(27)}},
      {"esc, timeout, text", "\x1b" TIMEOUT "q", {ch(27), ch('q')}},
      {"alt+key dropped", "\x1bxy", {ch('y')}},
      {"alt+utf8 char dropped", "\x1b\xc3\xa9z", {ch('z')}},
      // Unknown and broken sequences never leak.
      {"unknown csi dropped", "\x1b[?1;2cx", {ch('x')}},
      {"paste marker dropped", "\x1b[200~ab\x1b[201~", {ch('a'), ch('b')}},
      {"long csi dropped", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13zk", {ch('k')}},
      {"csi with intermediate dropped", "\x1b[2 qk", {ch('k')}},
      {"unknown ss3 dropped", "\x1bOzk", {ch('k')}},
      {"unknown modifier dropped", "\x1b[1;6Ak", {ch('k')}},
      {"unknown n~ dropped", "\x1b[99~k", {ch('k')}},
      {"cut short by timeout", "\x1b[1;" TIMEOUT "k", {ch('k')}},
      {"cut short by esc", "\x1b[1\x1b[B", {ext(80)}},
      {"cut short by cr", "\x1b[1;\r", {ch(13)}},
      // UTF-8 typed text.
      {"e acute", "\xc3\xa9", {ch(130)}},
      {"u umlaut", "\xc3\xbc", {ch(129)}},
      {"box corner", "\xe2\x95\x94", {ch(201)}},
      {"full block", "\xe2\x96\x88", {ch(219)}},
      {"no-break space", "\xc2\xa0", {ch(255)}},
      {"euro dropped", "\xe2\x82\xac" "a", {ch('a')}},
      {"emoji dropped", "\xf0\x9f\x98\x80" "a", {ch('a')}},
      {"glyph of a control code dropped", "\xe2\x99\xaa" "a", {ch('a')}},  // the glyph of 13
      {"stray continuation dropped", "\x80\xff" "a", {ch('a')}},
      {"overlong dropped", "\xc0\xaf\xe0\x80\xaf" "a", {ch('a')}},
      {"truncated char dropped", "\xc3" "a", {ch('a')}},
      {"truncated by timeout", "\xe2\x95" TIMEOUT "a", {ch('a')}},
  };
  return all;
}

TEST(KeyDecoder, DecodesEveryCaseWholeAndByteByByte) {
  // Splitting the input must change nothing. CR LF shows why this needs care: the Enter is due
  // when the CR arrives, and a LF in a later feed must still be recognised as its second half. CR,
  // CR, LF, LF therefore makes three Enters, with the middle two bytes as one.
  for (const Case& c : cases()) {
    EXPECT_EQ(describe(decode(c.input, false)), describe(c.keys)) << c.name;
    EXPECT_EQ(describe(decode(c.input, true)), describe(c.keys)) << c.name << " (byte by byte)";
  }
}

TEST(KeyDecoder, LinuxAndRxvtReadCsi23And24AsShiftF1F2) {
  KeyDecoder::Options rxvt;
  // Both codes come without a modifier. By default they are F11 and F12, 133 and 134; with the
  // option set they are Shift F1 and Shift F2, 84 and 85. Code 23 with an explicit Shift stays 135
  // either way.
  rxvt.shiftF1F2At23And24 = true;
  struct {
    const char* input;
    std::vector<Key> xterm, linux;
  } table[] = {
      {"\x1b[23~", {ext(133)}, {ext(84)}},
      {"\x1b[24~", {ext(134)}, {ext(85)}},
      {"\x1b[23;2~", {ext(135)}, {ext(135)}},
      {"\x1b[1;2P", {ext(84)}, {ext(84)}},
  };
  for (const auto& row : table) {
    // The message skips the first byte, the Esc, so that a failure does not send a live control
    // sequence to the terminal.
    EXPECT_EQ(describe(decode(row.input, false)), describe(row.xterm)) << row.input + 1;
    EXPECT_EQ(describe(decode(row.input, false, rxvt)), describe(row.linux)) << row.input + 1;
  }
}

TEST(KeyDecoder, TheTerminalsOwnSequencesWinOverTheBuiltInForms) {
  KeyDecoder::Options cons25;  // as terminfo gives them for the FreeBSD console
  // ESC [ P is F4 here, and must win even though the decoder has its own reading of that final
  // letter. The other built-in forms stay in force beside the list.
  cons25.sequences = {{"\x1b[M", ext(59)}, {"\x1b[P", ext(62)}, {"\x1b[G", ext(81)},
                      {"\x1b[L", ext(82)}};
  KeyDecoder::Options vt52;
  // These sequences have no bracket, only Esc and a letter, which would otherwise be dropped as
  // Alt with a key. The first literal is split because A is a hex digit and would be drawn into
  // the escape.
  vt52.sequences = {{"\x1b" "A", ext(72)}, {"\x1bP", ext(59)}};
  KeyDecoder::Options linux;
  // The second entry takes a code out of the keypad's range, whose ends p and y are read as the
  // digits 0 and 9 in the table of cases.
  linux.sequences = {{"\x1b[[B", ext(60)}, {"\x1bOq", ext(64)}};
  // The options are held by reference and must outlive the table, as the locals above do.
  struct {
    const char* name;
    const KeyDecoder::Options& options;
    std::string input;
    std::vector<Key> keys;
  } table[] = {
      {"csi letter unknown to the built-in forms", cons25, "\x1b[M", {ext(59)}},
      {"csi letter the built-in forms read otherwise", cons25, "\x1b[P", {ext(62)}},
      {"pgdn", cons25, "\x1b[Gx", {ext(81), ch('x')}},
      {"built-in forms still read", cons25, "\x1b[A\x1b[6~", {ext(72), ext(81)}},
      {"a longer sequence is no match", cons25, "\x1b[1Mk", {ch('k')}},
      {"esc and a letter", vt52, "\x1b" "A", {ext(72)}},
      {"esc and a letter after a lone esc", vt52, "\x1b\x1b" "P", {ch(27), ext(59)}},
      {"other esc and letter still dropped", vt52, "\x1b" "Bz", {ch('z')}},
      {"after csi bracket", linux, "\x1b[[B", {ext(60)}},
      {"ss3 form", linux, "\x1bOq", {ext(64)}},
  };
  // Byte by byte feeding matters here too: the start of a listed sequence has to be held until its
  // last byte arrives. A match must also be exact, so ESC [ 1 M is not taken for ESC [ M and is
  // dropped.
  for (const auto& row : table) {
    EXPECT_EQ(describe(decode(row.input, false, row.options)), describe(row.keys)) << row.name;
    EXPECT_EQ(describe(decode(row.input, true, row.options)), describe(row.keys))
        << row.name << " (byte by byte)";
  }
}

TEST(KeyDecoder, ASingleByteLocaleTypesThroughItsTable) {
  KeyDecoder::Options latin1;
  // High bytes are now looked up one at a time in typedHigh instead of being joined into UTF-8
  // characters.
  latin1.utf8 = false;
  // The table begins at 0x80, so byte 0xE9 sits at index 0x69.
  latin1.typedHigh[0xE9 - 0x80] = 130;  // e acute
  latin1.typedHigh[0xA0 - 0x80] = 255;  // no-break space
  EXPECT_EQ(describe(decode("\xe9" "a\xa0", false, latin1)), describe({ch(130), ch('a'), ch(255)}));
  // Bytes without a place in code page 437, and Alt with a high byte, are dropped.
  EXPECT_EQ(describe(decode("\xa4\x1b\xe9" "b", true, latin1)), describe({ch('b')}));
  // The same bytes in UTF-8 mode are broken characters.
  EXPECT_EQ(describe(decode("\xe9" "a", false)), describe({ch('a')}));
}

TEST(KeyDecoder, ReportsWhatItHolds) {
  KeyDecoder d;
  // An Esc may be the key itself or the start of a sequence, so it is held and no key is given
  // yet.
  d.feed("\x1b");
  EXPECT_TRUE(d.incomplete());
  EXPECT_TRUE(d.holdsBareEsc());
  EXPECT_FALSE(d.next().has_value());
  // The Esc from the previous feed is still held and these bytes join it: the input stays
  // incomplete but is no longer an Esc alone.
  d.feed("[1");
  EXPECT_TRUE(d.incomplete());
  EXPECT_FALSE(d.holdsBareEsc());
  // Completes ESC [ 1 ~, the Home key, code 71.
  d.feed("~");
  // Only unfinished bytes count as incomplete; a decoded key that nobody has fetched does not.
  EXPECT_FALSE(d.incomplete());
  EXPECT_EQ(d.next(), ext(71));
  EXPECT_FALSE(d.next().has_value());
  d.timeout();  // nothing held: no key appears
  EXPECT_FALSE(d.next().has_value());
}

TEST(KeyDecoder, ReverseTableCoversTheUpperHalfOfTheCodePage) {
  // Each of the 128 codes must survive the way to Unicode and back, which also means that no two
  // of them share a Unicode character.
  for (int b = 128; b <= 255; ++b)
    EXPECT_EQ(unicodeToCp437High(cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
  // 0 means not found: the reverse table leaves out ASCII.
  EXPECT_EQ(unicodeToCp437High(U'A'), 0);
  EXPECT_EQ(unicodeToCp437High(U'\u263A'), 0);  // glyph of code 1: no typed control codes
}

}  // namespace
}  // namespace klg
