// A small hand-built record tree for the filter tests, and readable forms of filter texts.
#pragma once

#include <string>
#include <string_view>

#include "core/filters/filter.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/platform/fs_names.h"

namespace quarvel::testing_filters {

// Readable form of a UTF-16 text in failure messages.
inline std::string Utf8(std::u16string_view s) {
  return Utf16ToFileName(s);
}

// Records of one source, linked by ParentMFTRec as the scan would link them.
class TestTree {
 public:
  TestTree() { InitNameFoldTable("/nonexistent"); }

  PMFT_RECORD Add(PMFT_RECORD parent, std::u16string_view name, bool folder, uint64_t size = 0) {
    PMFT_RECORD r = files.NewRecord();
    r->RecNo = next_recno_++;
    r->FileRecFlags = folder ? (kRecordInUse | kRecordIsDirectory) : kRecordInUse;
    r->ParentMFTRec = parent;
    r->ParentRec = parent ? parent->RecNo : 0;
    r->FileSize = size;
    r->SetSubFoldersTotals(size, r->SubFoldersTotSizeAlloc());
    files.SetRecordName(*r, name);
    files.AddToFileList(r);
    if (folder) files.AddToDirList(r);
    return r;
  }

  TNTFS_FILES files;

 private:
  uint64_t next_recno_ = 5;
};

}  // namespace quarvel::testing_filters
