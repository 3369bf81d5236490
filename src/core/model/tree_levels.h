// The records of one source arranged by their depth below the top of their tree, found in a
// single pass over FFileList that enters every record once and keeps its state in compact
// arrays (one number per record) instead of walking each record's ancestors.
//
// The pass also makes the parent links a forest: a parent chain that loops is cut at the
// record that closes it (the record whose parent link leads back into the chain being
// climbed; its ParentMFTRec becomes nullptr, so it is the top of what hung below it) and
// counted in the source's Gaps as a parent cycle; a parent link to a record that is not
// listed in FFileList is dropped. Every whole-tree pass (orphan removal, size aggregation)
// builds its order here, so none of them can loop on damaged input.
//
// Records must come from the source's arena (all of a source's records do).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/model/ntfs_files.h"

namespace quarvel {

class TTreeLevels {
 public:
  static constexpr uint32_t kNotListed = UINT32_MAX;

  // Climbs from every listed record of files.FFileList; visit (when given) is called once
  // for each listed record, in list order, with the record's arena number. When root is given and
  // listed it is made the top of its tree: a parent link of its own is dropped, and counted as a
  // parent cycle when that chain led back to the root.
  TTreeLevels(TNTFS_FILES& files, PMFT_RECORD root = nullptr,
              const std::function<void(TMFT_RECORD& record, uint32_t index)>& visit = {});

  // Steps from a listed record up to the top of its tree (0 for a top); kNotListed for a
  // record that is not listed.
  uint32_t Depth(const TMFT_RECORD* record);
  // Whether the root given to the constructor is the top of the record's tree.
  bool BelowRoot(const TMFT_RECORD* record);
  // Arena numbers of the listed records, tops first, then the records one level down, and so
  // on (within a level in list order): every record comes after its parent. Frees the
  // per-record state, so call it last.
  std::vector<uint32_t> TakeLevelOrder();

 private:
  uint32_t StateOf(const TMFT_RECORD* record);
  void Climb(PMFT_RECORD start, uint32_t start_index);
  bool ChainLeadsBackTo(PMFT_RECORD root, uint32_t root_index);

  TNTFS_FILES& files_;
  std::vector<uint32_t> state_;  // per arena number: depth and below-root bit, or a marker
  std::vector<uint32_t> level_sizes_;
  std::vector<uint32_t> path_indexes_;
  size_t hint_ = 0;
};

}  // namespace quarvel
