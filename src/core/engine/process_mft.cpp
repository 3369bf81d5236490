/*
 * Resets the directory list and the error and CSV state, then fills the file list by one of three
 * routes. In slow mode, a source ending in .csv or .tsv (ASCII case ignored) is imported, and any
 * other source is scanned with the filters; otherwise NTFS records are processed. MFTRoot becomes
 * the list's first entry, or null when empty.
 */
#include <algorithm>
#include <cctype>
#include <exception>

#include "core/app/debug_log.h"
#include "core/engine/ntfs_files.h"
#include "core/platform/text.h"

namespace quarvel {

void TNTFS_FILES::ProcessMFTRecords(const std::u16string& FilterInclude,
                                    const std::u16string& FilterExclude, bool FilterFullPath,
                                    bool foldersonlyflag, bool IncludeNTFSSpecialFiles) {
  (void)foldersonlyflag;          // only the filters use it, after processing
  (void)IncludeNTFSSpecialFiles;  // NTFS system files below the root always appear
  DebugLog("ProcessMFTRecordStart - InitializeDirList");
  InitializeDirList();
  WasError = false;
  ErrorMEssage.clear();
  CSVHasFilesFlag = true;
  WasCSVFile = false;
  try {
    if (FSlowMode) {
      if (EndsWithIgnoringAsciiCase(FSource, ".csv") ||
          EndsWithIgnoringAsciiCase(FSource, ".tsv")) {
        ImportCSVFile();
      } else {
        DoSlowMode(FilterInclude, FilterExclude, FilterFullPath);
      }
    } else {
      ProcessNTFSRecords();
    }
  } catch (...) {
    // Set before rethrowing so that callers catching the exception see a root that matches the
    // partial list.
    MFTRoot = FFileList.empty() ? nullptr : FFileList.front();
    throw;
  }
  MFTRoot = FFileList.empty() ? nullptr : FFileList.front();
}

}  // namespace quarvel
