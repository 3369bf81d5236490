/*
 * Out-of-line record parts are allocated only when a value needs them: the setters skip making
 * Extra or Children for values the record already reads without them. Freeing and copying keep
 * each record the sole owner of its Extra and Children, while the duplicate group stays shared.
 */
#include "core/model/record.h"

namespace quarvel {

TRecordExtra& TMFT_RECORD::EnsureExtra() {
  if (Extra == nullptr) Extra = new TRecordExtra();
  return *Extra;
}

void TMFT_RECORD::SetBaseFileRec(uint64_t reference) {
  // Storing 0 needs no Extra, because BaseFileRec() already reads 0 without one.
  if (reference != 0 || Extra != nullptr) EnsureExtra().BaseFileRec = reference;
}

void TMFT_RECORD::SetDupFiles(PDUPFILES group) {
  if (group != nullptr || Extra != nullptr) EnsureExtra().DupFiles = group;
}

TFolderData& TMFT_RECORD::EnsureChildren() {
  if (Children == nullptr) {
    // Read before Children is set, because the accessors read from Children once it exists; a file
    // with kRecordOwnSizeBelow and FileSize 100 thus keeps SubFoldersTotSize() at 100.
    const TFolderTotals totals = FolderTotals();
    const uint64_t size = SubFoldersTotSize();
    const uint64_t alloc = SubFoldersTotSizeAlloc();
    Children = new TFolderData();
    Children->Totals = totals;
    Children->SubFoldersTotSize = size;
    Children->SubFoldersTotSizeAlloc = alloc;
  }
  return *Children;
}

void TMFT_RECORD::SetSubFoldersTotals(uint64_t size, uint64_t alloc) {
  // Without folder data, 0/0 and the record's own sizes fit the flag alone; once Children exists
  // it is read first, so the flag is left untouched.
  if (Children == nullptr) {
    if (size == 0 && alloc == 0) {
      FileRecFlags &= static_cast<uint16_t>(~kRecordOwnSizeBelow);
      return;
    }
    if (size == FileSize && alloc == AllocSize) {
      FileRecFlags |= kRecordOwnSizeBelow;
      return;
    }
  }
  TFolderData& data = EnsureChildren();
  data.SubFoldersTotSize = size;
  data.SubFoldersTotSizeAlloc = alloc;
}

TFolderTotals& TMFT_RECORD::EditFolderTotals() {
  return EnsureChildren().Totals;
}

void TMFT_RECORD::SetFolderTotals(const TFolderTotals& totals) {
  if (Children == nullptr && totals == FolderTotals()) return;
  EditFolderTotals() = totals;
}

void ReleaseDupGroup(TMFT_RECORD& record) {
  const PDUPFILES group = record.DupFiles();
  if (group == nullptr) return;
  // A count of 0 means this record is the last holder.
  if (group->dupcount == 0) {
    delete group;
  } else {
    group->dupcount -= 1;
  }
  record.SetDupFiles(nullptr);
}

void FreeRecordContents(TMFT_RECORD& record) {
  // Runs before Extra is deleted, because Extra holds the group pointer.
  ReleaseDupGroup(record);
  delete record.Extra;
  record.Extra = nullptr;
  record.SetName({});  // names belong to the source's arena
  delete record.Children;
  record.Children = nullptr;
}

void CopyRecordFields(const TMFT_RECORD& source, TMFT_RECORD& dest) {
  if (&source == &dest) return;
  TRecordExtra* dest_extra = dest.Extra;
  TFolderData* dest_children = dest.Children;
  // The assignment copies source's owned pointers; dest's own are put back, so the two records
  // never own the same Extra or Children.
  dest = source;
  // DataRuns and AttribList are not copied: the destination keeps an emptied Extra, with the
  // source's base reference and duplicate group.
  dest.Extra = dest_extra;
  if (dest.Extra != nullptr) {
    dest.Extra->DataRuns.clear();
    dest.Extra->AttribList.clear();
  }
  dest.SetBaseFileRec(source.BaseFileRec());
  dest.SetDupFiles(source.DupFiles());
  if (source.Children != nullptr) {
    if (dest_children == nullptr) dest_children = new TFolderData();
    *dest_children = *source.Children;
    dest.Children = dest_children;
  } else {
    delete dest_children;
    dest.Children = nullptr;
  }
}

}  // namespace quarvel
