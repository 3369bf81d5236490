#include "core/model/ntfs_files.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <new>
#include <stdexcept>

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
  if (record->BaseFileRec() == 0 && FFileListIndex[record->RecNo] == 0) {
    FFileListIndex[record->RecNo] = static_cast<int32_t>(FFileList.size());
    return true;
  }
  return false;
}

void TNTFS_FILES::ExpectRecords(uint64_t records) {
  records = std::min<uint64_t>(records, kNoRecNo);
  try {
    FFileList.reserve(records);
    FFileListIndex.reserve(records);
    FDirListIndex.reserve(records);
    FDirList.reserve(records);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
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

PMFT_RECORD TNTFS_FILES::FindRootRecord() const {
  if (PMFT_RECORD root = FindDir(kRootRecNo)) return root;
  for (PMFT_RECORD record : FFileList) {
    if (record != nullptr) return record;
  }
  return nullptr;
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
  FExFileListKeys.clear();
  FIndexFileList.clear();
  FBaseFileList.clear();
  FOOSFileList.clear();
  MFTRoot = nullptr;
  FListRoot = nullptr;
  Gaps.Clear();
  Marks.Clear();
  Links.Clear();
  // FMFT and FMFT_UPCASE may hold names from the arena; they are decoded again on open.
  FMFT.SetName({});
  FMFT_UPCASE.SetName({});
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
  // Linux roots are absolute paths. Every other root is Windows-style: a drive (C:), a UNC
  // share (\\srv\share) or a portable device path (Phone\Internal storage).
  return root_name.empty() || root_name[0] == u'/' ? u'/' : u'\\';
}

char16_t PathSeparatorForRoot(RecordName root_name) {
  // Only the first unit decides.
  const char16_t first = root_name.empty() ? u'/' : root_name[0];
  return PathSeparatorForRoot(std::u16string_view(&first, 1));
}

const TMFT_RECORD* TopOf(const TMFT_RECORD* record, size_t* steps) {
  if (record == nullptr) return nullptr;
  // Brent's cycle detection: the hare climbs, the tortoise waits at powers of two. Constant
  // memory, and at most a few times the chain's length in steps.
  const TMFT_RECORD* tortoise = record;
  const TMFT_RECORD* hare = record;
  size_t climbed = 0;
  size_t power = 1;
  size_t length = 0;  // steps since the tortoise last moved
  for (;;) {
    if (hare->ParentMFTRec == nullptr) {
      if (steps != nullptr) *steps = climbed;
      return hare;
    }
    hare = hare->ParentMFTRec;
    ++climbed;
    ++length;
    if (hare == tortoise) break;  // a cycle of `length` records
    if (length == power) {
      tortoise = hare;
      power *= 2;
      length = 0;
    }
  }
  // The cycle starts `first` links above the record; the record that closes it is the last
  // one before the chain comes back there.
  const TMFT_RECORD* lead = record;
  for (size_t i = 0; i < length; ++i) lead = lead->ParentMFTRec;
  const TMFT_RECORD* trail = record;
  size_t first = 0;
  while (trail != lead) {
    trail = trail->ParentMFTRec;
    lead = lead->ParentMFTRec;
    ++first;
  }
  const size_t closing = first + length - 1;
  const TMFT_RECORD* top = record;
  for (size_t i = 0; i < closing; ++i) top = top->ParentMFTRec;
  if (steps != nullptr) *steps = closing;
  return top;
}

std::u16string GetRecordPath(const TMFT_RECORD* record, bool omit_own_name,
                             bool trailing_separator) {
  if (record == nullptr) return {};
  size_t depth = 0;
  const TMFT_RECORD* root = TopOf(record, &depth);
  const char16_t separator = PathSeparatorForRoot(root->Name());
  auto ends_with_separator = [separator](const auto& name) {
    return !name.empty() && name.back() == separator;
  };

  std::u16string path;
  if (depth == 0) {
    root->Name().AppendTo(path);
    if (path.size() == 2 && path[1] == u':') path.push_back(u'\\');
  } else {
    // Measured first, then written from the end: the names of the `depth` ancestors, each
    // followed by a separator unless it ends with one, then the record's own name.
    const RecordName own = omit_own_name ? RecordName() : record->Name();
    size_t length = own.size();
    const TMFT_RECORD* p = record;
    for (size_t i = 0; i < depth; ++i) {
      p = p->ParentMFTRec;
      length += p->Name().size() + (ends_with_separator(p->Name()) ? 0 : 1);
    }
    path.resize(length);
    size_t end = length - own.size();
    own.CopyTo(path.data() + end);
    p = record;
    for (size_t i = 0; i < depth; ++i) {
      p = p->ParentMFTRec;
      const RecordName name = p->Name();
      if (!ends_with_separator(name)) path[--end] = separator;
      end -= name.size();
      name.CopyTo(path.data() + end);
    }
  }
  if (trailing_separator && record->IsDirectory() && !ends_with_separator(path)) {
    path.push_back(separator);
  }
  return path;
}

}  // namespace quarvel
