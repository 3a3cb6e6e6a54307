// The console: one screen model, a keyboard, and a back end that shows them.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/screen/screen.h"

namespace klg {

// A key as the PC keyboard reports it: a character, or a zero byte and an
// extended code (ch == 0).
struct Key {
  uint8_t ch = 0;
  uint8_t ext = 0;
  // The pause request (Ctrl+S, the Pause key). The PC has no code for it:
  // the console acts on it and never hands it to the module.
  bool pause = false;
  bool extended() const { return ch == 0; }
  static constexpr Key character(uint8_t c) { return Key{c, 0}; }
  static constexpr Key extendedCode(uint8_t code) { return Key{0, code}; }
  static constexpr Key pauseRequest() { return Key{0, 0, true}; }
  bool operator==(const Key&) const = default;
};

// Thrown by a scripted back end when the module waits for a key and the
// script has none left.
struct ScriptEnded {};

// What shows the screen and reads the keys: the terminal, or a key script.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // A look at the keyboard that does not wait.
  virtual std::optional<Key> poll(const Screen& screen) = 0;
  // Waits up to timeoutMs (negative: without limit) for a key.
  virtual std::optional<Key> wait(const Screen& screen, int timeoutMs) = 0;
  // Whether the next look that does not wait may show the screen (draw it,
  // or hold it for a pause): a long run that keeps its running line back
  // puts it on the screen before such a look only.
  virtual bool pollMayShow() const { return true; }
  // Whether every look that does not wait, until the next waiting read,
  // will find no key and show nothing: a long run may then leave them out.
  virtual bool looksFindNothing() const { return false; }
  // Shows the screen now (the module is about to do something slow, or ends).
  virtual void flush(const Screen& screen) = 0;
  // False when waits take no time (the scripted console).
  virtual bool realTime() const = 0;
  // Restores the terminal / writes the last frame; the screen stays valid.
  virtual void finish(const Screen& screen) = 0;
  // Takes the terminal back after finish() when a program start failed.
  virtual void resume(const Screen& screen) { flush(screen); }
};

// The screen plus its back end: what the module writes to.
//
// A pause request stops the run at the look at the keyboard that finds it,
// waiting or not, until any key, which is used up: the look then goes on as
// if nothing had been typed.
struct Console {
  Screen screen;
  std::unique_ptr<ConsoleBackend> backend;

  // A console without a backend (a product written apart from any screen,
  // or one whose keyboard is gone at the end of a run) has no keys.
  std::optional<Key> poll() {
    if (!backend) return std::nullopt;
    auto k = backend->poll(screen);
    if (k && k->pause) {
      holdUntilKey();
      return std::nullopt;
    }
    return k;
  }
  // Whether a look that does not wait finds Esc, which stops a long run.
  bool escTyped() {
    auto k = poll();
    return k && !k->extended() && k->ch == 27;
  }
  // Whether looks that do not wait would find no key and show nothing until
  // the next waiting read (so also with no keyboard at all): a long run may
  // leave them out.
  bool looksFindNothing() const { return !backend || backend->looksFindNothing(); }
  std::optional<Key> wait(int timeoutMs) {
    if (!backend) return std::nullopt;
    for (;;) {
      auto k = backend->wait(screen, timeoutMs);
      if (!k || !k->pause) return k;
      holdUntilKey();
    }
  }
  void beep() { ++screen.beeps; ++screen.generation; }

 private:
  void holdUntilKey() {
    while (!backend->wait(screen, -1)) {
    }
  }
};

}  // namespace klg
