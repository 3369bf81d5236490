#include "core/model/tree_levels.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace quarvel {

namespace {

// Per-record state: a depth below the top of the tree, with kBelowRoot set when the root is
// that top, or one of three markers.
constexpr uint32_t kUnvisited = UINT32_MAX - 1;
constexpr uint32_t kOnPath = UINT32_MAX - 2;  // on the chain being climbed right now
constexpr uint32_t kBelowRoot = 0x80000000u;
constexpr uint32_t kDepthMask = 0x7FFFFFFFu;

bool Visited(uint32_t state) {
  return state < kOnPath;
}

}  // namespace

TTreeLevels::TTreeLevels(TNTFS_FILES& files, PMFT_RECORD root,
                         const std::function<void(TMFT_RECORD& record, uint32_t index)>& visit)
    : files_(files) {
  const uint32_t count = files.arena.RecordCount();
  // Depths must stay clear of the below-root bit and the markers.
  if (count >= kBelowRoot) throw std::length_error("too many records for one tree");
  state_.assign(count, kNotListed);
  for (PMFT_RECORD record : files.FFileList) {
    if (record == nullptr) continue;
    const uint32_t index = files.arena.IndexOf(record, hint_);
    if (index != RecordArena::kNotFromArena) state_[index] = kUnvisited;
  }

  if (root != nullptr) {
    const uint32_t root_index = files.arena.IndexOf(root, hint_);
    if (root_index != RecordArena::kNotFromArena && state_[root_index] == kUnvisited) {
      if (root->ParentMFTRec != nullptr) {
        const bool loops = ChainLeadsBackTo(root, root_index);
        root->ParentMFTRec = nullptr;
        if (loops) {
          files.Gaps.Add(TGapKind::kParentCycle,
                         fmt::format("record {}: the root's parent chain leads back to it; cut "
                                     "above the root",
                                     root->RecNo));
        }
      }
      state_[root_index] = kBelowRoot;  // depth 0
      level_sizes_.push_back(1);
    }
  }

  for (PMFT_RECORD record : files.FFileList) {
    if (record == nullptr) continue;
    const uint32_t index = files.arena.IndexOf(record, hint_);
    if (index == RecordArena::kNotFromArena) continue;
    if (visit) visit(*record, index);
    if (state_[index] == kUnvisited) Climb(record, index);
  }
  path_indexes_ = {};
}

uint32_t TTreeLevels::StateOf(const TMFT_RECORD* record) {
  const uint32_t index = files_.arena.IndexOf(record, hint_);
  if (index == RecordArena::kNotFromArena || index >= state_.size()) return kNotListed;
  return state_[index];
}

uint32_t TTreeLevels::Depth(const TMFT_RECORD* record) {
  const uint32_t state = StateOf(record);
  return Visited(state) ? state & kDepthMask : kNotListed;
}

bool TTreeLevels::BelowRoot(const TMFT_RECORD* record) {
  const uint32_t state = StateOf(record);
  return Visited(state) && (state & kBelowRoot) != 0;
}

bool TTreeLevels::ChainLeadsBackTo(PMFT_RECORD root, uint32_t root_index) {
  // Marks the chain above the root while climbing it, so that a loop elsewhere ends the climb
  // too; the marks are taken off again afterwards.
  path_indexes_.clear();
  bool loops = false;
  for (PMFT_RECORD p = root->ParentMFTRec; p != nullptr; p = p->ParentMFTRec) {
    const uint32_t index = files_.arena.IndexOf(p, hint_);
    if (index == root_index) {
      loops = true;
      break;
    }
    if (index == RecordArena::kNotFromArena || state_[index] != kUnvisited) break;
    state_[index] = kOnPath;
    path_indexes_.push_back(index);
  }
  for (uint32_t index : path_indexes_) state_[index] = kUnvisited;
  path_indexes_.clear();
  return loops;
}

void TTreeLevels::Climb(PMFT_RECORD start, uint32_t start_index) {
  // Climbs until a record whose depth is known, a top, or a link back into this climb; then
  // numbers the climbed records from the top down.
  path_indexes_.clear();
  PMFT_RECORD current = start;
  uint32_t index = start_index;
  uint32_t base = kNotListed;  // state of the known record the chain rests on
  for (;;) {
    state_[index] = kOnPath;
    path_indexes_.push_back(index);
    PMFT_RECORD parent = current->ParentMFTRec;
    if (parent == nullptr) break;
    const uint32_t parent_index = files_.arena.IndexOf(parent, hint_);
    const uint32_t parent_state =
        parent_index == RecordArena::kNotFromArena ? kNotListed : state_[parent_index];
    if (parent_state == kUnvisited) {
      current = parent;
      index = parent_index;
      continue;
    }
    if (parent_state == kOnPath) {
      // `current` closes a cycle: its parent is already on this climb.
      const size_t first =
          static_cast<size_t>(std::find(path_indexes_.begin(), path_indexes_.end(), parent_index) -
                              path_indexes_.begin());
      files_.Gaps.Add(TGapKind::kParentCycle,
                      fmt::format("record {}: parent cycle of {} records, cut above it",
                                  current->RecNo, path_indexes_.size() - first));
      current->ParentMFTRec = nullptr;
    } else if (parent_state == kNotListed) {
      current->ParentMFTRec = nullptr;  // a parent outside the source's list
    } else {
      base = parent_state;
    }
    break;
  }

  uint32_t depth = 0;
  uint32_t below_root = 0;
  if (base != kNotListed) {
    depth = (base & kDepthMask) + 1;
    below_root = base & kBelowRoot;
  }
  for (size_t k = path_indexes_.size(); k-- > 0; ++depth) {
    state_[path_indexes_[k]] = depth | below_root;
    if (depth >= level_sizes_.size()) level_sizes_.resize(depth + 1, 0);
    ++level_sizes_[depth];
  }
}

std::vector<uint32_t> TTreeLevels::TakeLevelOrder() {
  std::vector<uint32_t> next(level_sizes_.size());
  uint32_t total = 0;
  for (size_t d = 0; d < level_sizes_.size(); ++d) {
    next[d] = total;
    total += level_sizes_[d];
  }
  std::vector<uint32_t> order(total);
  for (PMFT_RECORD record : files_.FFileList) {
    if (record == nullptr) continue;
    const uint32_t index = files_.arena.IndexOf(record, hint_);
    if (index == RecordArena::kNotFromArena) continue;
    const uint32_t state = state_[index];
    if (!Visited(state)) continue;
    order[next[state & kDepthMask]++] = index;
    state_[index] = kNotListed;  // placed once, even when listed twice
  }
  state_ = {};
  level_sizes_ = {};
  return order;
}

}  // namespace quarvel
