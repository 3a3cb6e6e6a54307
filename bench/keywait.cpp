// The key wait alone: a full screen on the terminal back end and the blinking
// cursor of the key entry, a quarter second per phase, until Esc.
//   build/bench_idle_cpu -- build/bench_keywait
#include <cstdio>
#include <string>

#include "platform/screen/screen.h"
#include "platform/terminal/terminal.h"

int main() {
  using namespace klg;
  std::string error;
  auto backend = makeTerminalBackend(&error);
  if (!backend) {
    std::fprintf(stderr, "bench_keywait: %s\n", error.c_str());
    return 1;
  }
  Screen s;
  screenColor(s, 14, 1);
  screenClear(s);
  for (int r = 1; r <= kRows; ++r) {
    screenLocate(s, r, 1);
    for (int c = 1; c < kCols; ++c) screenPutChar(s, static_cast<uint8_t>('A' + (r + c) % 26));
  }
  for (int c = 2; c <= 79; ++c) {
    screenSetCell(s, 8, c, 205);
    screenSetCell(s, 23, c, 205);
  }
  screenLocate(s, 12, 40);
  s.cursorVisible = false;
  const uint8_t noted = screenCharAt(s, 12, 40);
  for (;;) {
    for (uint8_t shown : {uint8_t{95}, noted}) {
      screenSetCell(s, 12, 40, shown);
      if (auto key = backend->wait(s, 250); key && *key == Key::character(27)) {
        backend->finish(s);
        return 0;
      }
    }
  }
}
