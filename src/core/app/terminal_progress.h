// The progress line of a headless run on a terminal: rewritten in place at most a few times
// a second (a scan reports far more often than anyone can read) and erased at the end, so
// what the run prints afterwards starts on a clean line.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace quarvel {

class TerminalProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kMinInterval = std::chrono::milliseconds(250);

  // `write` receives the bytes for the terminal (default: stderr).
  explicit TerminalProgressLine(std::function<void(std::string_view)> write = {});

  // True when a line may be shown at `now`: the first time, and then once kMinInterval has
  // passed since the last line shown. The caller then builds the text and calls Show.
  bool Due(Clock::time_point now = Clock::now());
  // Rewrites the line with text.
  void Show(std::string_view text);
  // Erases the line when one was shown; nothing otherwise.
  void Clear();

 private:
  std::function<void(std::string_view)> write_;
  Clock::time_point last_{};
  bool shown_ = false;
};

}  // namespace quarvel
