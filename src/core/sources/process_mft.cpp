#include <algorithm>
#include <cctype>
#include <exception>

#include "core/filters/filter.h"
#include "core/model/file_list_names.h"
#include "core/model/ntfs_files.h"
#include "core/platform/debug_log.h"
#include "core/platform/text.h"
#include "core/snapshot/snapshot.h"

namespace quarvel {

namespace {

// The exclude filter applies during the walk (of a folder or a portable device), so excluded
// folders are never entered; the include filter applies afterwards (FilterResults).
void WalkExcluding(TNTFS_FILES& files, const std::u16string& FilterExclude, bool FilterFullPath) {
  TFilters_AND exclude;
  ParseFilters(FilterExclude, exclude, FilterFullPath);
  TRecordPredicate excluded;
  if (!exclude.empty()) {
    excluded = [&exclude, FilterFullPath](const TMFT_RECORD* record) {
      return MatchesFilters(record, exclude, FilterFullPath, false);
    };
  }
  try {
    if (files.FMTPDevMan != nullptr) {
      files.DoDeviceMode(excluded);
    } else {
      files.DoSlowMode(excluded);
    }
  } catch (...) {
    FreeFilters(exclude);
    throw;
  }
  FreeFilters(exclude);
}

}  // namespace

void TNTFS_FILES::ProcessMFTRecords(const std::u16string& FilterExclude, bool FilterFullPath) {
  DebugLog("ProcessMFTRecordStart - InitializeDirList");
  InitializeDirList();
  WasError = false;
  ErrorMEssage.clear();
  CSVHasFilesFlag = true;
  WasCSVFile = false;
  try {
    if (FSlowMode) {
      if (FMTPDevMan == nullptr && IsSnapshotFile(FSource)) {
        ImportSnapshotFile();
      } else if (FMTPDevMan == nullptr && IsCsvFileListName(FSource)) {
        ImportCSVFile();
      } else if (FMTPDevMan == nullptr && IsJsonFileListName(FSource)) {
        ImportJsonFile();
      } else {
        WalkExcluding(*this, FilterExclude, FilterFullPath);
      }
    } else {
      ProcessNTFSRecords();
    }
  } catch (...) {
    MFTRoot = FindRootRecord();
    throw;
  }
  MFTRoot = FindRootRecord();
  // The tree's links are final now: the folders above an unread one learn it once, here.
  Marks.MarkAncestors(FDirList);
}

}  // namespace quarvel
