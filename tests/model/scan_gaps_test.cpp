/*
 * Checks the per-kind tally of scan gaps. Add raises a kind's count by an optional amount and
 * keeps its text as an example. Summary names only the kinds whose count is non-zero. Counting
 * stays exact when several threads add at once.
 */
#include "core/model/scan_gaps.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quarvel {
namespace {

TEST(ScanGapsTest, SummaryNamesEveryNonZeroKindWithItsNumber) {
  TScanGaps gaps;
  EXPECT_TRUE(gaps.Empty());
  EXPECT_EQ(gaps.Summary(), "");
  gaps.Add(TGapKind::kUnreadableFolder, "/a: Permission denied");
  // The explicit 13 plus the one added on the next line gives the 14 in the summary.
  gaps.Add(TGapKind::kCorruptRecord, "record 40", 13);
  gaps.Add(TGapKind::kCorruptRecord, "record 77");
  // A zero amount counts nothing and keeps no example: "ignored" is absent from both the summary
  // and the examples.
  gaps.Add(TGapKind::kParentCycle, "ignored", 0);
  EXPECT_FALSE(gaps.Empty());
  EXPECT_EQ(gaps.Summary(), "1 unreadable folder, 14 corrupt MFT records");
  EXPECT_EQ(gaps.Examples(),
            (std::vector<std::string>{"/a: Permission denied", "record 40", "record 77"}));
  gaps.Clear();
  EXPECT_TRUE(gaps.Empty());
  EXPECT_TRUE(gaps.Examples().empty());
}

TEST(ScanGapsTest, ConcurrentAddsAreAllCountedAndExamplesStayBounded) {
  TScanGaps gaps;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&gaps] {
      for (int i = 0; i < 1000; ++i) gaps.Add(TGapKind::kUnreadableFolder, "folder");
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(gaps.Count(TGapKind::kUnreadableFolder), 4000);
  // 4000 adds are counted, but the examples stop at kMaxExamples.
  EXPECT_EQ(gaps.Examples().size(), TScanGaps::kMaxExamples);
}

}  // namespace
}  // namespace quarvel
