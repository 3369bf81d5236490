#include "core/model/scan_gaps.h"

#include <fmt/format.h>

#include "core/platform/debug_log.h"

namespace quarvel {

namespace {

// Singular and plural name of each kind, in TGapKind order.
constexpr std::array<std::array<const char*, 2>, kGapKindCount> kGapNames = {{
    {"unreadable folder", "unreadable folders"},
    {"corrupt MFT record", "corrupt MFT records"},
    {"unread MFT record", "unread MFT records"},
    {"parent cycle", "parent cycles"},
    {"missing root record", "missing root records"},
}};

}  // namespace

void TScanGaps::Add(TGapKind kind, std::string_view detail, int64_t count) {
  if (count <= 0) return;
  const auto& names = kGapNames[static_cast<size_t>(kind)];
  // A badly damaged volume can report many gaps: format the log line only when it is kept.
  if (DebugLogEnabled()) DebugLog(fmt::format("Incomplete: {} ({}): {}", names[1], count, detail));
  std::lock_guard lock(mutex_);
  counts_[static_cast<size_t>(kind)] += count;
  if (examples_.size() < kMaxExamples) examples_.emplace_back(detail);
}

bool TScanGaps::Empty() const {
  for (int64_t n : counts_) {
    if (n != 0) return false;
  }
  return true;
}

std::string TScanGaps::Summary() const {
  std::string text;
  for (size_t i = 0; i < kGapKindCount; ++i) {
    if (counts_[i] == 0) continue;
    if (!text.empty()) text += ", ";
    text += fmt::format("{} {}", counts_[i], kGapNames[i][counts_[i] == 1 ? 0 : 1]);
  }
  return text;
}

void TScanGaps::Clear() {
  std::lock_guard lock(mutex_);
  counts_.fill(0);
  examples_.clear();
}

void TScanGaps::Restore(const std::array<int64_t, kGapKindCount>& counts,
                        std::vector<std::string> examples) {
  std::lock_guard lock(mutex_);
  counts_ = counts;
  examples_ = std::move(examples);
  if (examples_.size() > kMaxExamples) examples_.resize(kMaxExamples);
}

}  // namespace quarvel
