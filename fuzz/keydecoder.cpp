// The terminal key decoder.
#include "shared.h"

#include <algorithm>
#include <string>

#include "platform/cp437.h"
#include "platform/terminal/keydecoder.h"

namespace klgfuzz {
namespace {

// Feeds arbitrary bytes to the terminal key decoder in small pieces, with and without Esc delays,
// and checks limits that hold for any input. The first byte selects the decoder's options, the
// second seeds the chunk sizes and delays, and the rest is the typed stream. A second decoder with
// the same options then gets just the plain characters in one piece, and its keys are compared
// with an exact expected text.
void fuzzKeyDecoder(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint8_t sel = in.byte();
  // The sequence is computed from the input alone, so a given input repeats the same chunks and
  // delays on every run.
  uint32_t rng = in.byte() | 0x100u;
  std::string bytes = in.rest();
  klg::KeyDecoder::Options options;
  options.shiftF1F2At23And24 = (sel & 1) != 0;
  bool timeouts = (sel & 2) != 0;
  if (sel & 4) {  // a single-byte locale: Latin-1 as code page 437
    options.utf8 = false;
    for (int b = 0x80; b < 0x100; ++b) options.typedHigh[b - 0x80] = klg::unicodeToCp437High(static_cast<char32_t>(b));
  }
  if (sel & 8)  // a terminal's own sequences, some of them clashing with the built-in forms
    options.sequences = {{"\x1b[M", klg::Key::extendedCode(59)}, {"\x1b[P", klg::Key::extendedCode(62)},
                         {"\x1b" "A", klg::Key::extendedCode(72)}, {"\x1b[[B", klg::Key::extendedCode(60)},
                         {"\x1bOq", klg::Key::extendedCode(64)}, {"\x1b[11~", klg::Key::extendedCode(59)}};

  klg::KeyDecoder dec(options);
  size_t keys = 0, fed = 0, escTimeouts = 0, pauses = 0;
  auto drain = [&] {
    while (auto k = dec.next()) {
      check(k->pause || !(k->ch == 0 && k->ext == 0), "a key that is neither a character nor an extended code");
      if (k->pause) ++pauses;
      ++keys;
    }
  };
  size_t i = 0;
  while (i < bytes.size()) {
    rng = rng * 1103515245u + 12345u;
    // Pieces of 1 to 7 bytes split escape sequences between feeds, so the decoder has to carry a
    // half-read sequence over.
    size_t chunk = std::min(bytes.size() - i, static_cast<size_t>(1 + (rng >> 16) % 7));
    dec.feed(std::string_view(bytes).substr(i, chunk));
    i += chunk;
    fed += chunk;
    drain();
    if (timeouts && dec.incomplete() && ((rng >> 8) & 1)) {
      // This must be asked before timeout, which closes the open sequence. Keys were drained just
      // above, so the difference from before counts what the delay alone released.
      bool bare = dec.holdsBareEsc();
      size_t before = keys;
      dec.timeout();
      check(!dec.incomplete(), "a sequence still open after the Esc delay");
      drain();
      if (bare) {
        ++escTimeouts;
        expectNumber(static_cast<long>(keys - before), 1, "keys from a held ESC after the delay");
      }
    }
  }
  dec.timeout();
  drain();
  check(!dec.incomplete(), "a sequence still open at the end");
  // A byte yields at most one key, and each delay on a held ESC may add one, as may the final
  // timeout. Three bytes and one such delay allow five keys.
  check(keys <= fed + escTimeouts + 1, "more keys than bytes");
  // Only Ctrl+S asks for a pause.
  check(pauses <= static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\x13')), "a pause without Ctrl+S");

  // Plain text without ESC and bytes above 127 comes through as typed.
  std::string plain;
  for (char c : bytes)
    if (c != '\x1b' && static_cast<uint8_t>(c) < 0x80) plain += c;
  klg::KeyDecoder text(options);
  text.feed(plain);
  std::string want;
  // CR LF is one Enter, while an LF not behind a CR is an Enter of its own: a CR LF LF gives a and
  // two Enters. DEL and backspace both arrive as 8, and NUL gives no key.
  bool afterCr = false;
  for (char c : plain) {
    bool cr = c == '\r';
    if (c == '\r') want += '\r';
    else if (c == '\n') { if (!afterCr) want += '\r'; }
    else if (c == 0x7f || c == 0x08) want += '\x08';
    else if (c != 0) want += c;
    afterCr = cr;
  }
  std::string got;
  while (auto k = text.next()) {
    // A pause stands for Ctrl+S, which the expected text keeps as its byte 0x13.
    if (k->pause) {
      got += '\x13';
      continue;
    }
    if (k->extended()) fail("an extended key from plain text");
    got += static_cast<char>(k->ch);
  }
  expectText(got, want, "keys of plain text");
}

const Registration kHarness{"keydecoder", fuzzKeyDecoder};

}  // namespace
}  // namespace klgfuzz
