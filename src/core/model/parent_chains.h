// The parent chains of one source's records, checked once each with the state of every
// record in one compact array indexed by its arena number: whole-tree passes sweep the
// records in memory order and call Check on each, which climbs a chain only as far as the
// first record already checked, so every record is entered once.
//
// Checking makes the parent links a forest: a chain that loops is cut at the record that
// closes it (the record whose parent link leads back into the chain being climbed; its
// ParentMFTRec becomes nullptr, so it is the top of what hung below it) and counted in the
// source's Gaps as a parent cycle; a link to a record that is not listed in FFileList is
// dropped. Above a checked record every record is checked, so climbing from it always ends.
//
// Records must come from the source's arena (all of a source's records do).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/model/ntfs_files.h"

namespace quarvel {

class TParentChains {
 public:
  // Depths at or above this are all reported as this.
  static constexpr uint32_t kDepthCap = 0x7FF0;
  // How many records ahead a sweep asks for records to be loaded.
  static constexpr uint32_t kPrefetchDistance = 32;

  // Marks the records listed in files.FFileList, all unchecked.
  explicit TParentChains(TNTFS_FILES& files);

  // Makes root (when listed) the top of its tree: a parent link of its own is dropped, and
  // counted as a parent cycle when the chain above it led back to it. Call before Check.
  void MakeRoot(PMFT_RECORD root);

  // Checks the chain above the listed record with this arena number, if not done before.
  // Inline for the common case, a record whose parent is checked already or that has none.
  void Check(uint32_t index) {
    if (state_[index] != kUnchecked) return;
    const PMFT_RECORD parent = files_.arena.RecordAt(index)->ParentMFTRec;
    if (parent == nullptr) {
      state_[index] = 0;  // a top
      return;
    }
    const uint32_t parent_index = files_.arena.IndexOf(parent);
    if (parent_index != RecordArena::kNotFromArena && state_[parent_index] < kOnPath) {
      state_[index] = Below(state_[parent_index]);
      return;
    }
    Climb(index);
  }
  void CheckAll();

  // Arena numbers run from 0 to Count()-1.
  uint32_t Count() const { return static_cast<uint32_t>(state_.size()); }
  bool Listed(uint32_t index) const { return state_[index] != kNotListed; }
  // Steps from a checked record up to the top of its tree (0 for a top), at most kDepthCap.
  uint32_t Depth(uint32_t index) const { return state_[index] & kDepthMask; }
  // Whether the root given to MakeRoot is the top of a checked record's tree.
  bool BelowRoot(uint32_t index) const { return (state_[index] & kBelowRoot) != 0; }

 private:
  // Per-record state: the depth, with kBelowRoot set when the root is the top of the tree,
  // or one of three markers.
  static constexpr uint16_t kNotListed = 0xFFFF;
  static constexpr uint16_t kUnchecked = 0xFFFE;
  static constexpr uint16_t kOnPath = 0xFFFD;  // on the chain being climbed right now
  static constexpr uint16_t kBelowRoot = 0x8000;
  static constexpr uint16_t kDepthMask = 0x7FFF;

  // The state of a record whose parent has this (checked) state.
  static uint16_t Below(uint16_t parent_state) {
    const uint32_t depth = std::min<uint32_t>((parent_state & kDepthMask) + 1u, kDepthCap);
    return static_cast<uint16_t>(depth | (parent_state & kBelowRoot));
  }
  void Climb(uint32_t start);
  bool ChainLeadsBackTo(PMFT_RECORD root, uint32_t root_index);

  TNTFS_FILES& files_;
  std::vector<uint16_t> state_;
  std::vector<uint32_t> path_;
};

}  // namespace quarvel
