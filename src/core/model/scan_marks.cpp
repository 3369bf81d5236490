#include "core/model/scan_marks.h"

#include <algorithm>

namespace quarvel {

void TScanMarks::KeepReason(const TMFT_RECORD& record, std::string_view reason) {
  if (reason.empty()) return;
  // Few distinct reasons exist (an errno text or two, a fixed text per source kind).
  auto it = std::find(texts_.begin(), texts_.end(), reason);
  if (it == texts_.end()) it = texts_.emplace(texts_.end(), reason);
  reasons_[&record] = static_cast<uint32_t>(it - texts_.begin());
}

void TScanMarks::MarkUnread(TMFT_RECORD& folder, std::string_view reason) {
  std::lock_guard lock(mutex_);
  if ((folder.FileRecFlags & kRecordUnread) == 0) ++unread_;
  folder.FileRecFlags |= kRecordUnread;
  KeepReason(folder, reason);
}

void TScanMarks::MarkUnreached(TMFT_RECORD& folder, std::string_view reason) {
  std::lock_guard lock(mutex_);
  if ((folder.FileRecFlags & kRecordUnreached) == 0) ++unreached_;
  folder.FileRecFlags |= kRecordUnreached;
  KeepReason(folder, reason);
}

void TScanMarks::MarkIncomplete(TMFT_RECORD& folder, std::string_view reason) {
  std::lock_guard lock(mutex_);
  folder.FileRecFlags |= kRecordIncomplete;
  KeepReason(folder, reason);
}

void TScanMarks::MarkAncestors(const std::vector<PMFT_RECORD>& folders) {
  for (const PMFT_RECORD folder : folders) {
    if (folder == nullptr || !folder->TotalsIncomplete()) continue;
    for (PMFT_RECORD up = folder->ParentMFTRec; up != nullptr && up != folder;
         up = up->ParentMFTRec) {
      if ((up->FileRecFlags & kRecordIncomplete) != 0) break;
      up->FileRecFlags |= kRecordIncomplete;
    }
  }
}

std::string_view TScanMarks::Reason(const TMFT_RECORD* record) const {
  std::lock_guard lock(mutex_);
  auto it = reasons_.find(record);
  return it == reasons_.end() ? std::string_view() : std::string_view(texts_[it->second]);
}

int64_t TScanMarks::UnreadFolders() const {
  std::lock_guard lock(mutex_);
  return unread_;
}

int64_t TScanMarks::UnreachedFolders() const {
  std::lock_guard lock(mutex_);
  return unreached_;
}

void TScanMarks::Clear() {
  std::lock_guard lock(mutex_);
  texts_.clear();
  reasons_.clear();
  unread_ = 0;
  unreached_ = 0;
}

}  // namespace quarvel
