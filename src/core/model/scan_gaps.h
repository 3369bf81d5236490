// TScanGaps: what a scan could not read. A source whose gaps are empty was read completely;
// otherwise its totals are smaller than the truth and every consumer (the headless run's exit
// code 3, the window's status) must say so.
//
// Threads: Add may be called from several threads at once (the folder walk's workers); the
// readers are meant for after the scan.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

enum class TGapKind {
  kUnreadableFolder,  // a folder that could not be opened or listed
  kCorruptRecord,     // an MFT record skipped: bad signature, torn (update sequence) or garbled
  kUnreadRecord,      // MFT records never read: beyond a short read or a truncated $MFT
  kParentCycle,       // a parent chain that loops, cut at the record that closes it
  kMissingRoot,       // the root record is missing or damaged; a stand-in root was made
};
inline constexpr size_t kGapKindCount = 5;

class TScanGaps {
 public:
  static constexpr size_t kMaxExamples = 5;

  // Counts count gaps of kind; detail (a path and reason, or a record number) is written to
  // the debug log, and the first kMaxExamples details are kept for messages.
  void Add(TGapKind kind, std::string_view detail, int64_t count = 1);
  int64_t Count(TGapKind kind) const { return counts_[static_cast<size_t>(kind)]; }
  bool Empty() const;
  const std::vector<std::string>& Examples() const { return examples_; }
  // One English line listing the non-zero counts, e.g. "2 unreadable folders, 14 corrupt MFT
  // records"; empty when nothing is missing.
  std::string Summary() const;
  void Clear();
  // Replaces the counts and examples with those of a scan saved before (a loaded snapshot).
  void Restore(const std::array<int64_t, kGapKindCount>& counts, std::vector<std::string> examples);

 private:
  std::mutex mutex_;
  std::array<int64_t, kGapKindCount> counts_{};
  std::vector<std::string> examples_;
};

}  // namespace quarvel
