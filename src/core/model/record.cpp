#include "core/model/record.h"

namespace quarvel {

TRecordExtra& TMFT_RECORD::EnsureExtra() {
  if (Extra == nullptr) Extra = new TRecordExtra();
  return *Extra;
}

TFolderData& TMFT_RECORD::EnsureChildren() {
  if (Children == nullptr) {
    const TFolderTotals totals = FolderTotals();
    Children = new TFolderData();
    Children->Totals = totals;
  }
  return *Children;
}

TFolderTotals& TMFT_RECORD::EditFolderTotals() {
  return EnsureChildren().Totals;
}

void TMFT_RECORD::SetFolderTotals(const TFolderTotals& totals) {
  if (Children == nullptr && totals == FolderTotals()) return;
  EditFolderTotals() = totals;
}

void ReleaseDupGroup(TMFT_RECORD& record) {
  if (record.DupFiles == nullptr) return;
  if (record.DupFiles->dupcount == 0) {
    delete record.DupFiles;
  } else {
    record.DupFiles->dupcount -= 1;
  }
  record.DupFiles = nullptr;
}

void FreeRecordContents(TMFT_RECORD& record) {
  delete record.Extra;
  record.Extra = nullptr;
  record.Filename = nullptr;  // names belong to the source's arena
  record.FilenameLen = 0;
  delete record.Children;
  record.Children = nullptr;
  ReleaseDupGroup(record);
}

void CopyRecordFields(const TMFT_RECORD& source, TMFT_RECORD& dest) {
  if (&source == &dest) return;
  TRecordExtra* dest_extra = dest.Extra;
  TFolderData* dest_children = dest.Children;
  dest = source;
  // DataRuns and AttribList are not copied: the destination keeps an emptied Extra.
  dest.Extra = dest_extra;
  if (dest.Extra != nullptr) {
    dest.Extra->DataRuns.clear();
    dest.Extra->AttribList.clear();
  }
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
