#include "core/app/terminal_progress.h"

#include <cstdio>

namespace quarvel {

namespace {

// Carriage return to the start of the line, and "erase to the end of the line", so a
// shorter text leaves nothing of the longer one before it.
constexpr std::string_view kLineStart = "\r";
constexpr std::string_view kEraseRest = "\x1b[K";

}  // namespace

TerminalProgressLine::TerminalProgressLine(std::function<void(std::string_view)> write)
    : write_(std::move(write)) {
  if (!write_) {
    write_ = [](std::string_view bytes) {
      std::fwrite(bytes.data(), 1, bytes.size(), stderr);
      std::fflush(stderr);
    };
  }
}

bool TerminalProgressLine::Due(Clock::time_point now) {
  if (shown_ && now - last_ < kMinInterval) return false;
  last_ = now;
  return true;
}

void TerminalProgressLine::Show(std::string_view text) {
  std::string line(kLineStart);
  line += text;
  line += kEraseRest;
  write_(line);
  shown_ = true;
}

void TerminalProgressLine::Clear() {
  if (!shown_) return;
  write_(std::string(kLineStart) + std::string(kEraseRest));
  shown_ = false;
}

}  // namespace quarvel
