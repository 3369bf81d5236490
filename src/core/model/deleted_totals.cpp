#include "core/model/deleted_totals.h"

#include "core/model/record_leases.h"

namespace quarvel {

void SubtractDeletedFromAncestors(const TMFT_RECORD& x, const DeletedTotalsRules& rules) {
  QUARVEL_EXPECT_RECORD_LEASE(LeaseKind::kWrite);
  PMFT_RECORD parent = x.ParentMFTRec;
  if (parent == nullptr) return;
  const bool counted = !x.Filtered || rules.wascsvfile;
  const bool file = !x.IsDirectory();
  // The same parts the aggregation sends up: everything below x, and x itself when counted.
  int32_t this_files = 0;
  int32_t this_dirs = 0;
  uint64_t this_size = 0;
  uint64_t this_alloc = 0;
  int32_t sub_files = file ? 0 : x.SubFoldersNumFiles();
  int32_t sub_dirs = file ? 0 : x.SubFoldersNumDirs();
  uint64_t sub_size = file ? 0 : x.SubFoldersTotSize();
  uint64_t sub_alloc = file ? 0 : x.SubFoldersTotSizeAlloc();
  if (counted) {
    if (file) {
      const uint64_t alloc = x.DoNotCountFlag ? 0 : x.AllocSize;
      this_files = 1;
      this_size = x.FileSize;
      this_alloc = alloc;
      sub_files = 1;
      sub_size = x.FileSize;
      sub_alloc = alloc;
    } else {
      this_dirs = 1;
      sub_dirs += 1;
    }
  }
  TFolderTotals& own = parent->EditFolderTotals();
  own.ThisFolderNumFiles -= this_files;
  own.ThisFolderNumDirs -= this_dirs;
  own.ThisFolderTotSize -= this_size;
  own.ThisFolderTotSizeAlloc -= this_alloc;
  // Parent chains were cut at cycles by the aggregation; the step limit keeps a damaged
  // chain from looping here.
  size_t steps = 0;
  for (PMFT_RECORD p = parent; p != nullptr && steps < (1u << 24); p = p->ParentMFTRec, ++steps) {
    TFolderTotals& below = p->EditFolderTotals();
    below.SubFoldersNumFiles -= sub_files;
    below.SubFoldersNumDirs -= sub_dirs;
    TFolderData& data = *p->Children;  // made by EditFolderTotals above
    data.SubFoldersTotSize -= sub_size;
    data.SubFoldersTotSizeAlloc -= sub_alloc;
    if (p->ParentMFTRec == p) break;
  }
}

}  // namespace quarvel
