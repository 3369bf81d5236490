#include <algorithm>
#include <cctype>
#include <exception>

#include "core/engine/ntfs_files.h"

namespace quarvel {

namespace {

bool HasExtension(const std::string& path, std::string_view ext) {
  if (path.size() < ext.size()) return false;
  return std::equal(ext.begin(), ext.end(), path.end() - static_cast<ptrdiff_t>(ext.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

}  // namespace

void TNTFS_FILES::ProcessMFTRecords(const std::u16string& FilterInclude,
                                    const std::u16string& FilterExclude, bool FilterFullPath,
                                    bool foldersonlyflag, bool IncludeNTFSSpecialFiles) {
  (void)foldersonlyflag;          // only the filters use it, after processing
  (void)IncludeNTFSSpecialFiles;  // NTFS system files below the root always appear
  InitializeDirList();
  WasError = false;
  ErrorMEssage.clear();
  CSVHasFilesFlag = true;
  WasCSVFile = false;
  try {
    if (FSlowMode) {
      if (HasExtension(FSource, ".csv") || HasExtension(FSource, ".tsv")) {
        ImportCSVFile();
      } else {
        DoSlowMode(FilterInclude, FilterExclude, FilterFullPath);
      }
    } else {
      ProcessNTFSRecords();
    }
  } catch (...) {
    MFTRoot = FFileList.empty() ? nullptr : FFileList.front();
    throw;
  }
  MFTRoot = FFileList.empty() ? nullptr : FFileList.front();
}

}  // namespace quarvel
