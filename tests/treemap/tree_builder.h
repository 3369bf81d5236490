// Small record trees for the treemap tests: folders and files with their totals summed the
// way the size aggregation does, and a TreemapTree that lists each record's children in the
// order they were added.
#pragma once

#include <string_view>
#include <vector>

#include "core/model/ntfs_files.h"
#include "core/treemap/treemap_draw.h"

namespace quarvel::testing_treemap {

class TreeBuilder {
 public:
  PMFT_RECORD Folder(PMFT_RECORD parent, std::u16string_view name) {
    PMFT_RECORD r = Add(parent, name);
    r->FileRecFlags = kRecordInUse | kRecordIsDirectory;
    files.AddToDirList(r);
    return r;
  }

  PMFT_RECORD File(PMFT_RECORD parent, std::u16string_view name, uint64_t size,
                   uint64_t alloc = UINT64_MAX) {
    PMFT_RECORD r = Add(parent, name);
    r->FileRecFlags = kRecordInUse;
    r->FileSize = size;
    r->AllocSize = alloc == UINT64_MAX ? size : alloc;
    return r;
  }

  // Sums sizes and counts up the tree (records were created parents first).
  void Aggregate() {
    for (PMFT_RECORD r : files.FFileList) {
      const bool file = !r->IsDirectory();
      r->SetSubFoldersTotals(file ? r->FileSize : 0, file ? r->AllocSize : 0);
      r->SetFolderTotals(file ? TFolderTotals{r->FileSize, r->AllocSize} : TFolderTotals{});
    }
    for (auto it = files.FFileList.rbegin(); it != files.FFileList.rend(); ++it) {
      PMFT_RECORD r = *it;
      PMFT_RECORD p = r->ParentMFTRec;
      if (p == nullptr) continue;
      const uint64_t alloc = r->DoNotCountFlag ? 0 : r->SubFoldersTotSizeAlloc();
      p->AddSubFoldersTotals(r->SubFoldersTotSize(), alloc);
      TFolderTotals& totals = p->EditFolderTotals();
      if (r->IsDirectory()) {
        totals.ThisFolderNumDirs += 1;
        totals.SubFoldersNumDirs += 1 + r->SubFoldersNumDirs();
        totals.SubFoldersNumFiles += r->SubFoldersNumFiles();
      } else {
        totals.ThisFolderTotSize += r->FileSize;
        totals.ThisFolderTotSizeAlloc += alloc;
        totals.ThisFolderNumFiles += 1;
        totals.SubFoldersNumFiles += 1;
      }
    }
  }

  TNTFS_FILES files;

 private:
  PMFT_RECORD Add(PMFT_RECORD parent, std::u16string_view name) {
    PMFT_RECORD r = files.NewRecord();
    r->RecNo = parent == nullptr ? kRootRecNo : next_recno_++;
    r->ParentMFTRec = parent;
    r->ParentRec = parent ? parent->RecNo : 0;
    files.SetRecordName(*r, name);
    files.AddToFileList(r);
    if (parent != nullptr) {
      parent->EnsureChildren().push_back(r);
    }
    return r;
  }

  uint64_t next_recno_ = 64;
};

// Children in the order they were added, without file groups; filtered records left out.
class RecordTree : public TreemapTree {
 public:
  void CollectChildren(const TTreeNodeData& parent, std::vector<TTreeNodeData>& out) override {
    out.clear();
    ++calls;
    if (parent.Record == nullptr || parent.Record->Children == nullptr) return;
    for (PMFT_RECORD c : *parent.Record->Children) {
      if (c->Filtered) continue;
      out.push_back({false, parent.Depth + 1, c->ModifiedDate, parent.Record, c});
    }
  }
  size_t calls = 0;
};

inline TTreeNodeData RootNode(PMFT_RECORD root) {
  return {false, 1, 0, nullptr, root};
}

// A source drawn from its root, without disk figures / with them.
inline TreemapSource Plain(PMFT_RECORD root) {
  TreemapSource s;
  s.root = RootNode(root);
  return s;
}
inline TreemapSource WithDisk(PMFT_RECORD root, uint64_t total, uint64_t free,
                              std::u16string path) {
  TreemapSource s = Plain(root);
  s.hastotalandfreespace = true;
  s.totalspace = total;
  s.freespace = free;
  s.itempath = std::move(path);
  return s;
}

}  // namespace quarvel::testing_treemap
