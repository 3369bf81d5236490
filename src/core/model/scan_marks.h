// TScanMarks: which folders of a source a scan did not read, and why. TScanGaps counts what is
// missing; the marks say where, so the views can show it on the folders themselves.
//
// A mark is a bit in the record's FileRecFlags (record.h), so records do not grow:
//   kRecordUnread      the folder could not be opened or listed (the reason is kept here);
//   kRecordUnreached   a cancelled scan stopped before listing the folder (in the preview of a
//                      running scan: the scan has not listed it yet);
//   kRecordIncomplete  something below the folder is marked, or the source lost records it
//                      cannot place (an NTFS record that was not read named its own folder):
//                      the folder's totals are lower bounds.
// Reasons are kept out of the records in a table keyed by record, with each distinct text
// stored once: a folder that could not be read is rare, and most share one reason.
//
// Threads: the Mark functions may be called from several threads at once (the folder walk's
// workers), for different records; MarkAncestors and the readers are meant for after the scan.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/record.h"

namespace quarvel {

class TScanMarks {
 public:
  // The folder could not be read; reason says why ("Permission denied"). The reason is an
  // untranslated message identifier or system text; the views translate it when shown.
  void MarkUnread(TMFT_RECORD& folder, std::string_view reason);
  // A cancelled scan never read the folder; a preview of a running scan gives the reason
  // (the folder is still to be read), a cancelled scan none.
  void MarkUnreached(TMFT_RECORD& folder, std::string_view reason = {});
  // The folder's totals are incomplete for a reason that no folder below it carries.
  void MarkIncomplete(TMFT_RECORD& folder, std::string_view reason);

  // Marks every ancestor of a marked folder incomplete: one pass over the source's folders,
  // each climb stopping at the first ancestor already marked, so no chain is climbed twice
  // (and a parent cycle ends where it closes). Call once the tree's links are final.
  void MarkAncestors(const std::vector<PMFT_RECORD>& folders);

  // The reason given when the record was marked; empty when none was.
  std::string_view Reason(const TMFT_RECORD* record) const;
  // Folders marked unread, and unreached, so far (including marked records a source later
  // dropped from its tree, such as NTFS folders known only as the parent of other records).
  int64_t UnreadFolders() const;
  int64_t UnreachedFolders() const;
  int64_t NotReadFolders() const { return UnreadFolders() + UnreachedFolders(); }

  void Clear();

 private:
  void KeepReason(const TMFT_RECORD& record, std::string_view reason);

  mutable std::mutex mutex_;
  std::deque<std::string> texts_;  // each distinct reason once; a deque keeps them in place
  std::unordered_map<const TMFT_RECORD*, uint32_t> reasons_;  // index into texts_
  int64_t unread_ = 0;
  int64_t unreached_ = 0;
};

}  // namespace quarvel
