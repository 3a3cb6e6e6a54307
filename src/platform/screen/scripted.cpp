#include "platform/screen/scripted.h"

#include <cstdio>

#include "platform/cp437.h"

namespace klg {

void appendScreenFrame(std::string& log, const Screen& screen, int frameNumber) {
  log += "--- screen " + std::to_string(frameNumber) + " cursor " + std::to_string(screen.row) +
         "," + std::to_string(screen.col) + " beeps " + std::to_string(screen.beeps) + "\n";
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) log += cp437Utf8(screen.at(r, c).ch);
    log += '\n';
  }
}

namespace {

class ScriptedBackend final : public ConsoleBackend {
 public:
  ScriptedBackend(std::vector<ScriptItem> items, std::string logPath)
      : items_(std::move(items)), logPath_(std::move(logPath)) {
    // "e": a program started by exec does not inherit the log.
    if (!logPath_.empty()) log_ = std::fopen(logPath_.c_str(), "abe");
  }
  ~ScriptedBackend() override {
    if (log_) std::fclose(log_);
  }

  // A look takes a key only when the next item is a poll key or the pause
  // request; anything else, a snap included, waits for the next waiting read.
  std::optional<Key> poll(const Screen&) override {
    if (looksFindNothing()) return std::nullopt;
    return items_[next_++].key;
  }
  // Only a waiting read moves past an item that a look does not take.
  bool looksFindNothing() const override {
    return next_ >= items_.size() ||
           (items_[next_].kind != ScriptItem::Kind::Poll && !items_[next_].key.pause);
  }

  // Only a pause, which holds the screen for the snaps before its key.
  bool pollMayShow() const override { return next_ < items_.size() && items_[next_].key.pause; }

  std::optional<Key> wait(const Screen& screen, int) override {
    while (next_ < items_.size()) {
      const ScriptItem& item = items_[next_++];
      if (item.kind == ScriptItem::Kind::Snap) {
        snap(screen);
        continue;
      }
      return item.key;
    }
    throw ScriptEnded{};
  }

  void flush(const Screen&) override {}
  bool realTime() const override { return false; }

  void finish(const Screen& screen) override {
    // Repeated calls log one closing frame; resume() clears the flag, so that a later finish()
    // logs another.
    if (finished_) return;
    finished_ = true;
    snap(screen);
  }
  void resume(const Screen&) override { finished_ = false; }

 private:
  void snap(const Screen& screen) {
    if (!log_) return;
    std::string frame;
    // Numbers start at 1 and count logged frames.
    appendScreenFrame(frame, screen, ++frames_);
    std::fwrite(frame.data(), 1, frame.size(), log_);
    // Flushed per frame, so that the log holds each finished snap even if the process dies
    // abruptly.
    std::fflush(log_);
  }

  std::vector<ScriptItem> items_;
  size_t next_ = 0;
  std::string logPath_;
  std::FILE* log_ = nullptr;
  int frames_ = 0;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<ConsoleBackend> makeScriptedBackend(std::vector<ScriptItem> items,
                                                    std::string logPath) {
  return std::make_unique<ScriptedBackend>(std::move(items), std::move(logPath));
}

}  // namespace klg
