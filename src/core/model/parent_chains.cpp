#include "core/model/parent_chains.h"

#include <fmt/format.h>

#include <algorithm>

namespace quarvel {

TParentChains::TParentChains(TNTFS_FILES& files)
    : files_(files), state_(files.arena.RecordCount(), kNotListed) {
  for (PMFT_RECORD record : files.FFileList) {
    if (record == nullptr) continue;
    const uint32_t index = files.arena.IndexOf(record);
    if (index != RecordArena::kNotFromArena) state_[index] = kUnchecked;
  }
}

void TParentChains::MakeRoot(PMFT_RECORD root) {
  if (root == nullptr) return;
  const uint32_t root_index = files_.arena.IndexOf(root);
  if (root_index == RecordArena::kNotFromArena || state_[root_index] != kUnchecked) return;
  if (root->ParentMFTRec != nullptr) {
    const bool loops = ChainLeadsBackTo(root, root_index);
    root->ParentMFTRec = nullptr;
    if (loops) {
      files_.Gaps.Add(TGapKind::kParentCycle,
                      fmt::format("record {}: the root's parent chain leads back to it; cut "
                                  "above the root",
                                  root->RecNo));
    }
  }
  state_[root_index] = kBelowRoot;  // depth 0
}

void TParentChains::CheckAll() {
  for (uint32_t index = 0; index < Count(); ++index) {
    files_.arena.Prefetch(index + kPrefetchDistance, kRecordLinkBytes);
    Check(index);
  }
}

bool TParentChains::ChainLeadsBackTo(PMFT_RECORD root, uint32_t root_index) {
  // Marks the chain above the root while climbing it, so that a loop elsewhere ends the climb
  // too; the marks are taken off again afterwards.
  path_.clear();
  bool loops = false;
  for (PMFT_RECORD p = root->ParentMFTRec; p != nullptr; p = p->ParentMFTRec) {
    const uint32_t index = files_.arena.IndexOf(p);
    if (index == root_index) {
      loops = true;
      break;
    }
    if (index == RecordArena::kNotFromArena || state_[index] != kUnchecked) break;
    state_[index] = kOnPath;
    path_.push_back(index);
  }
  for (uint32_t index : path_) state_[index] = kUnchecked;
  path_.clear();
  return loops;
}

void TParentChains::Climb(uint32_t start) {
  // Climbs until a checked record, a top, or a link back into this climb; then numbers the
  // climbed records from the top down.
  path_.clear();
  uint32_t index = start;
  uint16_t base = kNotListed;  // state of the checked record the chain rests on, if any
  for (;;) {
    state_[index] = kOnPath;
    path_.push_back(index);
    TMFT_RECORD& current = *files_.arena.RecordAt(index);
    if (current.ParentMFTRec == nullptr) break;
    const uint32_t parent_index = files_.arena.IndexOf(current.ParentMFTRec);
    const uint16_t parent_state =
        parent_index == RecordArena::kNotFromArena ? kNotListed : state_[parent_index];
    if (parent_state == kUnchecked) {
      index = parent_index;
      continue;
    }
    if (parent_state == kOnPath) {
      // `current` closes a cycle: its parent is already on this climb.
      const auto first = std::find(path_.begin(), path_.end(), parent_index);
      files_.Gaps.Add(TGapKind::kParentCycle,
                      fmt::format("record {}: parent cycle of {} records, cut above it",
                                  current.RecNo, path_.end() - first));
      current.ParentMFTRec = nullptr;
    } else if (parent_state == kNotListed) {
      current.ParentMFTRec = nullptr;  // a parent outside the source's list
    } else {
      base = parent_state;
    }
    break;
  }

  uint16_t state = base == kNotListed ? 0 : Below(base);
  for (size_t k = path_.size(); k-- > 0; state = Below(state)) state_[path_[k]] = state;
}

}  // namespace quarvel
