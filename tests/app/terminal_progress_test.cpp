#include "core/app/terminal_progress.h"

#include <gtest/gtest.h>

#include <string>

namespace quarvel {
namespace {

using Clock = TerminalProgressLine::Clock;
using std::chrono::milliseconds;

// A scan reports thousands of times a second; the terminal sees at most four lines a
// second, and the last one is erased at the end.
TEST(TerminalProgressLine, ShowsAtMostFourLinesASecondAndErasesTheLast) {
  std::string terminal;
  int writes = 0;
  TerminalProgressLine line([&](std::string_view bytes) {
    terminal += bytes;
    ++writes;
  });
  const Clock::time_point start{};
  for (int ms = 0; ms <= 1000; ++ms) {
    if (line.Due(start + milliseconds(ms))) line.Show("at " + std::to_string(ms));
  }
  EXPECT_EQ(writes, 5);  // at 0, 250, 500, 750 and 1000 ms
  EXPECT_EQ(terminal.substr(0, 11), "\rat 0\x1b[K\rat");
  line.Clear();
  EXPECT_EQ(writes, 6);
  EXPECT_TRUE(terminal.ends_with("\rat 1000\x1b[K\r\x1b[K")) << terminal;

  // Nothing shown, nothing to erase.
  TerminalProgressLine silent([&](std::string_view) { ++writes; });
  silent.Clear();
  EXPECT_EQ(writes, 6);
}

}  // namespace
}  // namespace quarvel
