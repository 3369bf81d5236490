// A hand-built source for the view and export tests: records linked by ParentMFTRec as a
// scan links them, then aggregated and numbered like after a scan.
#pragma once

#include <string_view>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"

namespace quarvel::testing {

// 2023-03-15 12:00:00 UTC as a day number.
inline constexpr TDateTime kNoon20230315 = 45000.5;

class RecordTree {
 public:
  // The root gets record number 5, like every scan root.
  explicit RecordTree(std::u16string_view root_name, TDateTime date = kNoon20230315) {
    InitNameFoldTable("/nonexistent");
    root = Add(nullptr, root_name, true, 0, 0, date);
  }

  PMFT_RECORD Folder(PMFT_RECORD parent, std::u16string_view name, TDateTime date = kNoon20230315) {
    return Add(parent, name, true, 0, 0, date);
  }

  PMFT_RECORD File(PMFT_RECORD parent, std::u16string_view name, uint64_t size, uint64_t alloc = 0,
                   TDateTime date = kNoon20230315, uint32_t attributes = 0x20) {
    PMFT_RECORD r = Add(parent, name, false, size, alloc, date);
    r->DOSAttrib = attributes;
    return r;
  }

  // Aggregates sizes and numbers the records in name order, as the scan driver does.
  void Finish() {
    files.CalculateDirSizes(true, false, false, false, false);
    int32_t index = 1;
    files.SetNameSortIndex(root, index);
    files.MFTRoot = root;
  }

  TNTFS_FILES files;
  PMFT_RECORD root = nullptr;

 private:
  PMFT_RECORD Add(PMFT_RECORD parent, std::u16string_view name, bool folder, uint64_t size,
                  uint64_t alloc, TDateTime date) {
    PMFT_RECORD r = files.NewRecord();
    r->RecNo = next_recno_++;
    r->FileRecFlags = folder ? (kRecordInUse | kRecordIsDirectory) : kRecordInUse;
    r->ParentMFTRec = parent;
    r->ParentRec = parent ? parent->RecNo : 0;
    r->FileSize = size;
    r->AllocSize = alloc;
    r->ModifiedDate = r->LastAccessDate = r->CreatedDate = date;
    if (folder) r->DOSAttrib = 0x10;
    files.SetRecordName(*r, name);
    files.AddToFileList(r);
    if (folder) files.AddToDirList(r);
    return r;
  }

  uint64_t next_recno_ = 5;
};

}  // namespace quarvel::testing
