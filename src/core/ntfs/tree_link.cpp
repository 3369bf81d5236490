// Registration of decoded NTFS records in the source's lists and their linking into a tree.
//
// Records arrive in MFT order: a folder may be referenced before its own record is read (it
// then gets a nameless placeholder that is completed in place later), several records may
// describe one file (base and extension records), and one file may have several names (hard
// links). RemoveOrphans drops whatever does not end up below the root.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/model/name_fold.h"
#include "core/model/parent_chains.h"
#include "core/ntfs/ntfs_decode.h"

namespace quarvel {

namespace {

// Deepest chain from an entry up to the root that RemoveOrphans keeps.
constexpr uint32_t kMaxTreeDepth = 256;
// Record numbers accepted when the source does not know its MFT size (NumMFTRecords 0).
constexpr uint64_t kUnsizedRecordLimit = uint64_t{1} << 24;

// A record number that can exist in this MFT. Parent and base references of corrupt records
// may hold any 48-bit value; indexing them would grow the index arrays without bound.
bool PlausibleRecNo(const TNTFS_FILES& source, uint64_t recno) {
  const uint64_t limit =
      source.NumMFTRecords > 0 ? static_cast<uint64_t>(source.NumMFTRecords) : kUnsizedRecordLimit;
  return recno < limit;
}

// A nameless folder entry for a parent that has not been read yet.
PMFT_RECORD AddParentPlaceholder(TNTFS_FILES& source, uint64_t recno) {
  PMFT_RECORD placeholder = source.NewRecord();
  placeholder->RecNo = recno;
  source.AddToDirList(placeholder);
  source.AddToFileList(placeholder);
  return placeholder;
}

// The root's own name "." becomes the name of the volume.
void NameVolumeRoot(TNTFS_FILES& source, TMFT_RECORD& root) {
  if (root.Name() != u".") return;
  const std::u16string name = VolumeRootName(source);
  if (!name.empty()) source.SetRecordName(root, name);
}

void MergeInto(TMFT_RECORD& entry, const TMFT_RECORD& record) {
  if (entry.FileSize == 0 && record.FileSize != 0) entry.FileSize = record.FileSize;
  if (entry.AllocSize == 0 && record.AllocSize != 0) entry.AllocSize = record.AllocSize;
  // Dates without a whole day (no date, or one within the first day) take the record's.
  if (std::trunc(entry.ModifiedDate) == 0) entry.ModifiedDate = record.ModifiedDate;
  if (std::trunc(entry.LastAccessDate) == 0) entry.LastAccessDate = record.LastAccessDate;
  if (std::trunc(entry.CreatedDate) == 0) entry.CreatedDate = record.CreatedDate;
  entry.DOSAttrib |= record.DOSAttrib;
}

bool RegisterFolder(TNTFS_FILES& source, TMFT_RECORD& record) {
  PMFT_RECORD folder = nullptr;
  bool is_new = false;
  bool result = false;
  if (record.BaseFileRec() == 0) {
    folder = source.FindDir(record.RecNo);
    if (folder != nullptr && folder->HasName()) return false;
    if (folder != nullptr) {
      result = true;  // a placeholder, completed in place so pointers to it stay valid
    } else {
      folder = source.NewRecord();
      is_new = true;
    }
    CopyRecordFields(record, *folder);
  } else {
    const uint64_t base = record.BaseFileRec() & kFileRefMask;
    if (!PlausibleRecNo(source, base)) return false;
    folder = source.FindDir(base);
    if (folder != nullptr && folder->HasName()) return false;
    if (folder != nullptr) {
      if (record.HasName()) {
        source.SetRecordName(*folder, record.Name());
        folder->ParentRec = record.ParentRec;
      }
      folder->RecNo = base;
    } else {
      folder = source.NewRecord();
      is_new = true;
      CopyRecordFields(record, *folder);
      folder->RecNo = base;
    }
  }

  const uint64_t parent_number = folder->ParentRec & kFileRefMask;
  PMFT_RECORD parent = source.FindDir(parent_number);
  // The folder that is its own parent is the volume root (also when it is read before any
  // record that names it as parent, so it is not indexed yet). Record 5 is named as the root
  // whatever parent its name gives; a link to another parent is cut by RemoveOrphans.
  const bool names_itself = parent == folder || (parent_number == folder->RecNo && is_new);
  if (names_itself || folder->RecNo == kRootRecNo) NameVolumeRoot(source, *folder);
  if (parent != nullptr && parent != folder) {
    folder->ParentMFTRec = parent;
  } else if (names_itself) {
    // Any other folder that names itself is damaged: linked as it says, it is a one-record
    // parent cycle, which RemoveOrphans cuts and counts like every other cycle.
    if (folder->RecNo != kRootRecNo) folder->ParentMFTRec = folder;
  } else if (record.RecNo != kRootRecNo && record.ParentRec != 0 &&
             PlausibleRecNo(source, record.ParentRec & kFileRefMask)) {
    folder->ParentMFTRec = AddParentPlaceholder(source, record.ParentRec & kFileRefMask);
  }

  if (is_new) {
    source.AddToDirList(folder);
    source.AddToFileList(folder);
    result = true;
  }
  return result;
}

bool RegisterFile(TNTFS_FILES& source, TMFT_RECORD& record, bool is_link, bool& release) {
  const uint64_t key =
      record.BaseFileRec() != 0 ? record.BaseFileRec() & kFileRefMask : record.RecNo;
  if (!PlausibleRecNo(source, key)) return false;

  PMFT_RECORD entry = nullptr;
  const bool may_be_listed = key < source.FExFileListKeys.size() && source.FExFileListKeys[key];
  if (auto it = may_be_listed ? source.FExFileList.find(key) : source.FExFileList.end();
      it != source.FExFileList.end()) {
    entry = it->second;
    MergeInto(*entry, record);
    if (!is_link && entry->HasName() && record.BaseFileRec() == 0) return false;
    if (record.HasName() && !entry->HasName()) {
      source.SetRecordName(*entry, record.Name());
      entry->ParentRec = record.ParentRec;
    }
  }
  bool found = entry != nullptr;
  if (found && is_link && entry->HasName()) {
    if ((entry->ParentRec & kFileRefMask) == (record.ParentRec & kFileRefMask) &&
        CompareFoldedNames(entry->Name(), record.Name()) == 0) {
      entry->DoNotCountFlag = false;
    } else {
      found = false;
    }
  }
  // An extension record read after its base adds nothing of its own: the decoder already
  // merged its sizes into the base entry.
  if (!found && record.BaseFileRec() != 0 && record.RecNo > key && !is_link) return false;

  const uint64_t parent_number = record.ParentRec & kFileRefMask;
  PMFT_RECORD parent = source.FindDir(parent_number);
  if (!found) {
    entry = source.NewRecord();
    CopyRecordFields(record, *entry);
    if (entry->IndexMe) source.FIndexFileList.emplace(record.RecNo, entry);
    entry->RecNo = key;
  }
  if (parent != nullptr) {
    if (entry->ParentMFTRec == nullptr) entry->ParentMFTRec = parent;
  } else if (record.ParentRec != 0 && PlausibleRecNo(source, parent_number)) {
    PMFT_RECORD placeholder = AddParentPlaceholder(source, parent_number);
    if (entry->ParentMFTRec == nullptr) entry->ParentMFTRec = placeholder;
  }
  if (found) return false;

  if (!entry->HasName() || record.BaseFileRec() != 0 || (entry->FileSize == 0 && !is_link)) {
    source.FExFileList.emplace(key, entry);
    if (key >= source.FExFileListKeys.size()) {
      const auto announced = static_cast<uint64_t>(std::max<int64_t>(source.NumMFTRecords, 0));
      source.FExFileListKeys.resize(std::max(key + 1, announced));
    }
    source.FExFileListKeys[key] = true;
  }
  if (entry->AllocSize == 0 && entry->FileSize == 0) source.FBaseFileList.emplace(key, entry);
  if (!source.AddToFileList(entry)) release = true;
  return true;
}

}  // namespace

std::u16string VolumeRootName(const TNTFS_FILES& source) {
  if (source.FDriveLetter != 0) return {static_cast<char16_t>(source.FDriveLetter), u':'};
  return source.FRootName;
}

bool RegisterRecord(TNTFS_FILES& source, PMFT_RECORD record, bool is_link, bool& release) {
  release = false;
  if (record == nullptr) return false;
  if (record->ParentRec == 0 && !TNTFS_FILES::ValidMFTRecNo(record->RecNo)) return false;
  if ((record->FileRecFlags & kRecordInUse) == 0) return false;
  if (record->IsDirectory()) return RegisterFolder(source, *record);
  return RegisterFile(source, *record, is_link, release);
}

void RemoveOrphans(TNTFS_FILES& source) {
  const PMFT_RECORD root = source.FindDir(kRootRecNo);
  // One sweep gives every entry its depth and whether its chain ends at the root; it also
  // cuts the parent cycles (one through the root above the root, so that everything below
  // the root stays).
  TParentChains chains(source);
  chains.MakeRoot(root);
  chains.CheckAll();
  // An entry stays when following its parents reaches the root within kMaxTreeDepth steps;
  // without a root, when its chain ends within that many steps.
  auto stays = [&](const TMFT_RECORD* entry) {
    const uint32_t index = source.arena.IndexOf(entry);
    if (entry == root || index == RecordArena::kNotFromArena || !chains.Listed(index)) {
      return true;
    }
    if (root == nullptr) return chains.Depth(index) < kMaxTreeDepth;
    return chains.BelowRoot(index) && chains.Depth(index) <= kMaxTreeDepth;
  };

  // Every FDirList slot holding a removed entry is cleared, indexed or not.
  for (size_t d = 0; d < source.FDirList.size(); ++d) {
    PMFT_RECORD folder = source.FDirList[d];
    if (folder == nullptr || stays(folder)) continue;
    if (source.SearchDirRec(folder->RecNo) == static_cast<int64_t>(d)) {
      source.FDirListIndex[folder->RecNo] = 0;
    }
    source.FDirList[d] = nullptr;
  }
  for (size_t position = 0; position < source.FFileList.size(); ++position) {
    PMFT_RECORD entry = source.FFileList[position];
    if (entry == nullptr || stays(entry)) continue;
    if (source.FileListIndexOf(entry->RecNo) == static_cast<int64_t>(position)) {
      source.FFileListIndex[entry->RecNo] = 0;
    }
    FreeRecordContents(*entry);
    source.FFileList[position] = nullptr;
  }
}

}  // namespace quarvel
