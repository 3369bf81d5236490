#include "core/model/ntfs_files.h"

#include <unistd.h>

#include <ctime>

namespace quarvel {

TNTFS_FILES::TNTFS_FILES() = default;

TNTFS_FILES::~TNTFS_FILES() {
  ClearRecords();
  FreeRecordContents(FMFT);
  FreeRecordContents(FMFT_UPCASE);
  if (FVolumeHandle >= 0) ::close(FVolumeHandle);
  if (FMFTFile >= 0) ::close(FMFTFile);
}

void TNTFS_FILES::GrowIndex(std::vector<int32_t>& index, uint64_t recno) {
  if (recno >= index.size()) index.resize(recno + 10000, 0);
}

bool TNTFS_FILES::AddToFileList(PMFT_RECORD record) {
  FFileList.push_back(record);
  GrowIndex(FFileListIndex, record->RecNo);
  if (record->BaseFileRec == 0 && FFileListIndex[record->RecNo] == 0) {
    FFileListIndex[record->RecNo] = static_cast<int32_t>(FFileList.size());
    return true;
  }
  return false;
}

void TNTFS_FILES::AddToDirList(PMFT_RECORD record) {
  FDirList.push_back(record);
  GrowIndex(FDirListIndex, record->RecNo);
  if (FDirListIndex[record->RecNo] == 0) {
    FDirListIndex[record->RecNo] = static_cast<int32_t>(FDirList.size());
  }
}

int64_t TNTFS_FILES::SearchDirRec(uint64_t recno) const {
  if (recno >= FDirListIndex.size()) return -1;
  return static_cast<int64_t>(FDirListIndex[recno]) - 1;
}

int64_t TNTFS_FILES::FileListIndexOf(uint64_t recno) const {
  if (recno >= FFileListIndex.size()) return -1;
  return static_cast<int64_t>(FFileListIndex[recno]) - 1;
}

void TNTFS_FILES::SetRecordName(TMFT_RECORD& record, std::u16string_view name) {
  record.Filename = arena.CopyName(name);
  record.FilenameLen = static_cast<uint16_t>(name.size());
}

void TNTFS_FILES::ClearRecords() {
  for (PMFT_RECORD record : FFileList) {
    if (record != nullptr) FreeRecordContents(*record);
  }
  FreeReleasedRecords();
  FFileList.clear();
  FDirList.clear();
  FFileListIndex.clear();
  FDirListIndex.clear();
  FExFileList.clear();
  FIndexFileList.clear();
  FBaseFileList.clear();
  FOOSFileList.clear();
  MFTRoot = nullptr;
  Gaps.Clear();
  // FMFT and FMFT_UPCASE may hold names from the arena; they are decoded again on open.
  FMFT.Filename = nullptr;
  FMFT.FilenameLen = 0;
  FMFT_UPCASE.Filename = nullptr;
  FMFT_UPCASE.FilenameLen = 0;
  arena.Reset();
}

void TNTFS_FILES::FreeReleasedRecords() {
  for (PMFT_RECORD shell : FFreemeList) {
    // The shell's name now belongs to a listed record; only its own lists go.
    delete shell->Extra;
    shell->Extra = nullptr;
    delete shell->Children;
    shell->Children = nullptr;
  }
  FFreemeList.clear();
}

void TNTFS_FILES::SetError(const std::string& message) {
  WasError = true;
  ErrorMEssage = message.size() > 255 ? message.substr(0, 255) : message;
}

char16_t PathSeparatorForRoot(std::u16string_view root_name) {
  bool drive = root_name.size() >= 2 && root_name[1] == u':';
  bool unc = root_name.size() >= 2 && root_name[0] == u'\\' && root_name[1] == u'\\';
  return drive || unc ? u'\\' : u'/';
}

std::u16string GetRecordPath(const TMFT_RECORD* record, bool omit_own_name,
                             bool trailing_separator) {
  if (record == nullptr) return {};
  // Collect the chain up to the root; the bound only guards against a parent cycle.
  const TMFT_RECORD* chain[4096];
  size_t depth = 0;
  for (const TMFT_RECORD* p = record; p != nullptr && depth < 4096; p = p->ParentMFTRec) {
    chain[depth++] = p;
  }
  const TMFT_RECORD* root = chain[depth - 1];
  char16_t separator = PathSeparatorForRoot(root->Name());

  std::u16string path;
  if (depth == 1) {
    path.assign(root->Name());
    if (path.size() == 2 && path[1] == u':') path.push_back(u'\\');
  } else {
    for (size_t i = depth; i-- > 1;) {
      std::u16string_view name = chain[i]->Name();
      path.append(name);
      if (name.empty() || name.back() != separator) path.push_back(separator);
    }
    if (!omit_own_name) path.append(record->Name());
  }
  if (trailing_separator && record->IsDirectory() && (path.empty() || path.back() != separator)) {
    path.push_back(separator);
  }
  return path;
}

}  // namespace quarvel
