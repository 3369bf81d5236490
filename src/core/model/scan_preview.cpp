#include "core/model/scan_preview.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <initializer_list>

#include "core/i18n/translate.h"
#include "core/model/ntfs_files.h"
#include "core/platform/fs_names.h"

namespace quarvel {

namespace {

// Estimates, a little above what a walk of a million files on tmpfs measured (wall time, the
// other listing thread at work): tracking one listed folder, and copying one record. Constants
// rather than the last preview's figures: a small preview's fixed costs would make every
// later one look dearer.
constexpr int64_t kNsPerTrackedFolder = 300;
constexpr int64_t kNsPerRecord = 1000;
// A copy smaller than this shows too little to be worth publishing, unless what was listed
// fits in less.
constexpr int64_t kMinRecords = 256;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Larger first: by allocation, then by size.
bool Larger(const TMFT_RECORD& a, const TMFT_RECORD& b) {
  if (a.AllocSize != b.AllocSize) return a.AllocSize > b.AllocSize;
  return a.FileSize > b.FileSize;
}

// Replaces "%1", "%2" ... in a translated message by plain numbers, without a separator that
// could pass for an extension's dot, and makes a file name of it.
std::u16string CountedName(const std::string& message, std::initializer_list<int64_t> counts) {
  std::string text = message;
  int n = 1;
  for (int64_t count : counts) {
    const std::string marker = "%" + std::to_string(n++);
    const size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), std::to_string(count));
  }
  return FileNameToUtf16(text);
}

// Builds one preview: the copies, their lists and their totals.
class PreviewCopy {
 public:
  explicit PreviewCopy(TNTFS_FILES& out) : out_(out) {}

  // A copy of `source` below `parent` (nullptr: the root), without scan marks and totals.
  PMFT_RECORD Copy(const TMFT_RECORD& source, PMFT_RECORD parent) {
    PMFT_RECORD copy = out_.NewRecord();
    copy->ParentMFTRec = parent;
    copy->FileRecFlags = static_cast<uint16_t>(source.FileRecFlags & ~kRecordProgramBits);
    copy->FileSize = source.FileSize;
    copy->AllocSize = source.AllocSize;
    copy->ModifiedDate = source.ModifiedDate;
    copy->LastAccessDate = source.LastAccessDate;
    copy->CreatedDate = source.CreatedDate;
    copy->DOSAttrib = source.DOSAttrib;
    out_.SetRecordName(*copy, source.Name());
    Register(copy, parent);
    return copy;
  }

  // A file entry of its own below parent.
  PMFT_RECORD NewFile(PMFT_RECORD parent, std::u16string_view name) {
    PMFT_RECORD file = out_.NewRecord();
    file->ParentMFTRec = parent;
    file->FileRecFlags = kRecordInUse;
    file->DOSAttrib = FILE_ATTRIBUTE_NORMAL;
    out_.SetRecordName(*file, name);
    Register(file, parent);
    return file;
  }

 private:
  void Register(PMFT_RECORD record, PMFT_RECORD parent) {
    record->RecNo = parent == nullptr ? kRootRecNo : next_recno_++;
    record->ParentRec = parent == nullptr ? 0 : parent->RecNo;
    record->SortNameIndex = next_sort_index_++;
    out_.AddToFileList(record);
    if (record->IsDirectory()) {
      out_.AddToDirList(record);
      record->EnsureChildren();
    }
    if (parent != nullptr) parent->Children->push_back(record);
  }

  TNTFS_FILES& out_;
  uint64_t next_recno_ = 24;
  int32_t next_sort_index_ = 1;
};

}  // namespace

PreviewTracker::PreviewTracker(const TNTFS_FILES& source, const TMFT_RECORD* root)
    : source_(source), root_(root), port_(source.FPreviewPort), started_ns_(NowNs()) {
  tallies_.emplace_back();
}

bool PreviewTracker::Asked() const {
  return port_ != nullptr && port_->Requests() != answered_;
}

bool PreviewTracker::Due(int64_t folders_pending) {
  if (!Asked()) return false;
  const int64_t now = NowNs();
  const int64_t allowance = (now - started_ns_) / port_->ShareDivisor() - spent_ns_ -
                            (folders_pending + 1) * kNsPerTrackedFolder;
  const int64_t records = allowance / kNsPerRecord;
  // A listed folder is copied with its subfolders, at most three files and the entry for the
  // rest: the whole copy of a small tree may take fewer records than kMinRecords.
  const int64_t folders = FoldersListed() + folders_pending;
  const int64_t whole_copy = 1 + folders * static_cast<int64_t>(kLargestFilesShown + 2) +
                             static_cast<int64_t>(child_folders_.size());
  if (records < std::min(kMinRecords, whole_copy)) return false;
  copy_records_ = std::min(records, kMaxRecords);
  publish_started_ns_ = now;
  return true;
}

void PreviewTracker::Publish() {
  if (port_ == nullptr) return;
  // From the moment Due said yes: what the walk did to hand its folders over counts too.
  const int64_t start = publish_started_ns_ != 0 ? publish_started_ns_ : NowNs();
  const int64_t records = publish_started_ns_ != 0 ? copy_records_ : kMaxRecords;
  publish_started_ns_ = 0;
  answered_ = port_->Requests();
  port_->Publish(source_.index, Build(records));
  spent_ns_ += NowNs() - start;
}

void PreviewTracker::AddToAncestors(const Digest& d, int64_t entered, int64_t gaps) {
  for (int32_t up = d.parent; up >= 0;) {
    Digest& a = digests_[static_cast<size_t>(up)];
    a.files_below += d.files;
    a.folders_below += static_cast<int32_t>(d.folder_count);
    a.size_below += d.size;
    a.alloc_below += d.alloc;
    if (d.files > 0) a.newest_below = std::max(a.newest_below, d.newest);
    a.pending_below += entered - 1;  // the folder itself was pending in each of them
    a.gaps_below += gaps;
    up = a.parent;
  }
}

void ExtensionTally::Add(std::u16string_view key, uint64_t size, uint64_t alloc) {
  auto found = totals_.find(key);
  if (found == totals_.end()) found = totals_.emplace(std::u16string(key), TExtTotals{}).first;
  TExtTotals& ext = found->second;
  ext.Size += size;
  ext.Alloc += alloc;
  ext.Count += 1;
}

void ExtensionTally::AddTo(std::map<std::u16string, TExtTotals>& totals) const {
  std::lock_guard lock(mutex_);
  for (const auto& [key, ext] : totals_) {
    TExtTotals& sum = totals[key];
    sum.Size += ext.Size;
    sum.Alloc += ext.Alloc;
    sum.Count += ext.Count;
  }
}

PreviewTracker::FilesSummary PreviewTracker::Summarize(std::span<const PMFT_RECORD> children,
                                                       ExtensionTally& tally) {
  FilesSummary summary;
  std::lock_guard lock(tally.mutex_);
  for (size_t i = 0; i < children.size(); ++i) {
    const TMFT_RECORD* child = children[i];
    if (child == nullptr) continue;
    if (child->IsDirectory()) {
      summary.folders.push_back(static_cast<uint32_t>(i));
      continue;
    }
    ++summary.files;
    summary.size += child->FileSize;
    summary.alloc += child->AllocSize;
    summary.newest =
        summary.files == 1 ? child->ModifiedDate : std::max(summary.newest, child->ModifiedDate);
    char16_t buffer[kMaxExtensionLength];
    tally.Add(ExtensionKey(child->Name(), buffer), child->FileSize, child->AllocSize);
    // Keeps the largest kLargestFilesShown + 1 files, largest first.
    uint32_t at = summary.shown_count;
    while (at > 0 && Larger(*child, *children[summary.shown[at - 1]])) --at;
    if (at > kLargestFilesShown) continue;
    const uint32_t kept = std::min<uint32_t>(summary.shown_count, kLargestFilesShown);
    for (uint32_t j = kept; j > at; --j) summary.shown[j] = summary.shown[j - 1];
    summary.shown[at] = static_cast<uint32_t>(i);
    summary.shown_count = kept + 1;
  }
  return summary;
}

void PreviewTracker::FolderListed(const TMFT_RECORD& folder, std::span<const PMFT_RECORD> children,
                                  std::span<const PMFT_RECORD> entered, ListingOutcome outcome,
                                  std::string_view reason, std::span<const PreviewLink> links) {
  FolderListed(folder, children, entered, Summarize(children, tallies_.front()), outcome, reason,
               links);
}

void PreviewTracker::FolderListed(const TMFT_RECORD& folder, std::span<const PMFT_RECORD> children,
                                  std::span<const PMFT_RECORD> entered, const FilesSummary& summary,
                                  ListingOutcome outcome, std::string_view reason,
                                  std::span<const PreviewLink> links) {
  if (digest_of_.count(&folder) != 0) return;
  Digest d;
  d.folder = &folder;
  d.outcome = outcome;
  d.reason.assign(reason);
  d.first_folder = static_cast<uint32_t>(child_folders_.size());
  d.files = summary.files;
  d.size = summary.size;
  d.alloc = summary.alloc;
  d.newest = summary.newest;
  if (auto parent = parent_of_.find(&folder); parent != parent_of_.end()) {
    d.parent = parent->second;
    parent_of_.erase(parent);
  }
  const auto self = static_cast<int32_t>(digests_.size());

  // Names after the first of a file with several names count their allocation nowhere.
  std::vector<uint32_t> further;
  for (const PreviewLink& link : links) {
    if (seen_links_[link.device].insert(link.inode).second) continue;
    further.push_back(link.child);
    const TMFT_RECORD& name = *children[link.child];
    d.alloc -= name.AllocSize;
    char16_t buffer[kMaxExtensionLength];
    const std::u16string_view key = ExtensionKey(name.Name(), buffer);
    further_alloc_[std::u16string(key)] += name.AllocSize;  // rare: no lookup without a string
  }
  std::sort(further.begin(), further.end());
  for (uint32_t i = 0; i < summary.shown_count; ++i) {
    const uint32_t at = summary.shown[i];
    d.shown[i] = {children[at], std::binary_search(further.begin(), further.end(), at)};
  }
  d.shown_count = summary.shown_count;

  // Subfolders: entered ones come in the order of the children.
  int64_t entered_count = 0;
  int64_t gaps = outcome != ListingOutcome::kListed ? 1 : 0;
  size_t next_entered = 0;
  for (uint32_t at : summary.folders) {
    const TMFT_RECORD* child = children[at];
    const bool is_entered = next_entered < entered.size() && entered[next_entered] == child;
    if (is_entered) {
      ++next_entered;
      ++entered_count;
      parent_of_[child] = self;
    } else if ((child->FileRecFlags & kRecordUnread) != 0) {
      ++gaps;  // known by its name only: the listing marked it
    }
    child_folders_.push_back({child, is_entered});
  }
  d.folder_count = static_cast<uint32_t>(child_folders_.size()) - d.first_folder;
  d.folders_below = static_cast<int32_t>(d.folder_count);
  d.pending_below = entered_count;
  // The folder's own gap counts in its ancestors; its unread children in it too.
  d.gaps_below = gaps - (outcome != ListingOutcome::kListed ? 1 : 0);
  AddToAncestors(d, entered_count, gaps);
  digest_of_.emplace(&folder, static_cast<uint32_t>(self));
  digests_.push_back(std::move(d));
}

std::shared_ptr<const SourcePreview> PreviewTracker::Build(int64_t max_records) const {
  auto preview = std::make_shared<SourcePreview>();
  preview->files = std::make_unique<TNTFS_FILES>();
  for (const ExtensionTally& tally : tallies_) tally.AddTo(preview->extensions);
  for (const auto& [key, alloc] : further_alloc_) preview->extensions[key].Alloc -= alloc;
  preview->folders_listed = FoldersListed();
  TNTFS_FILES& out = *preview->files;
  out.FSlowMode = source_.FSlowMode;
  out.FBytesPerCluster = source_.FBytesPerCluster;
  out.FSource = source_.FSource;
  out.FRootName = source_.FRootName;
  out.FShowMaxModifiedDate = source_.FShowMaxModifiedDate;
  out.FTotalBytes = source_.FTotalBytes;
  out.FFreeBytes = source_.FFreeBytes;
  out.FReservedBytes = source_.FReservedBytes;
  out.index = source_.index;
  if (root_ == nullptr) return preview;

  PreviewCopy copy(out);
  const std::string folded_name = _(kFoldedFilesName);
  const std::string others_name = _("%1 other files");
  // Folders are copied before their children, so every copy's parent comes earlier in
  // FFileList; the totals are then summed in one pass from the end. Breadth first, so that
  // the bound on the records folds the deepest folders.
  struct Listed {
    const Digest* digest;
    PMFT_RECORD copy;
  };
  std::deque<Listed> to_expand;
  std::vector<PMFT_RECORD> still_reading;
  std::vector<std::pair<PMFT_RECORD, const Digest*>> outcomes;
  std::vector<std::pair<PMFT_RECORD, const Digest*>> folded;
  // The folder's own totals (its files), and whether it was listed.
  const auto start_folder = [&](const TMFT_RECORD& record, PMFT_RECORD parent,
                                bool entered) -> PMFT_RECORD {
    PMFT_RECORD c = copy.Copy(record, parent);
    auto it = digest_of_.find(&record);
    if (it != digest_of_.end()) {
      to_expand.push_back({&digests_[it->second], c});
    } else if (entered) {
      still_reading.push_back(c);
    } else if ((record.FileRecFlags & kRecordUnread) != 0) {
      // Known by its name only: the listing of its folder marked it.
      out.Marks.MarkUnread(*c, source_.Marks.Reason(&record));
    }
    return c;
  };
  start_folder(*root_, nullptr, true);
  int64_t records = 1;

  while (!to_expand.empty()) {
    const Listed listed = to_expand.front();
    to_expand.pop_front();
    const Digest& d = *listed.digest;
    PMFT_RECORD folder = listed.copy;
    if (d.outcome != ListingOutcome::kListed) outcomes.emplace_back(folder, &d);
    TFolderTotals& totals = folder->EditFolderTotals();
    totals.ThisFolderNumFiles = d.files;
    totals.ThisFolderNumDirs = static_cast<int32_t>(d.folder_count);
    totals.ThisFolderTotSize = d.size;
    totals.ThisFolderTotSizeAlloc = d.alloc;
    const bool fold = d.files > static_cast<int32_t>(kLargestFilesShown + 1);
    const uint32_t shown = fold ? static_cast<uint32_t>(kLargestFilesShown) : d.shown_count;
    const int64_t entries = d.folder_count + shown + (fold ? 1 : 0);
    if (records + entries > max_records && entries > 1) {
      // Beyond the bound: one entry stands for all the files in and below the folder, which
      // holds the totals of everything below it.
      totals.SubFoldersNumFiles = d.files_below;
      totals.SubFoldersNumDirs = d.folders_below;
      folder->SetSubFoldersTotals(d.size_below, d.alloc_below);
      PMFT_RECORD all = copy.NewFile(
          folder, d.folder_count > 0 ? CountedName(folded_name, {int64_t{d.files} + d.files_below,
                                                                 int64_t{d.folders_below}})
                                     : CountedName(others_name, {d.files}));
      all->FileSize = d.size + d.size_below;
      all->AllocSize = d.alloc + d.alloc_below;
      // The newest of those files; the folder's own date when there are none.
      const TDateTime newest = d.files > 0 ? std::max(d.newest, d.newest_below) : d.newest_below;
      all->ModifiedDate = newest != kNoDate ? newest : folder->ModifiedDate;
      folded.emplace_back(folder, &d);
      ++records;
      continue;
    }
    records += entries;
    folder->Children->reserve(static_cast<size_t>(entries));
    for (uint32_t i = 0; i < d.folder_count; ++i) {
      const ChildFolder& child = child_folders_[d.first_folder + i];
      start_folder(*child.record, folder, child.entered);
    }
    uint64_t shown_size = 0;
    uint64_t shown_alloc = 0;
    for (uint32_t i = 0; i < shown; ++i) {
      PMFT_RECORD file = copy.Copy(*d.shown[i].record, folder);
      file->DoNotCountFlag = d.shown[i].further_link;
      shown_size += file->FileSize;
      shown_alloc += file->DoNotCountFlag ? 0 : file->AllocSize;
    }
    if (fold) {
      const int32_t rest = d.files - static_cast<int32_t>(shown);
      PMFT_RECORD others = copy.NewFile(folder, CountedName(others_name, {rest}));
      others->FileSize = d.size - shown_size;
      others->AllocSize = d.alloc - shown_alloc;
      others->ModifiedDate = d.newest;
    }
  }

  // Totals, from the end: each record passes what it holds on to its folder. A file counts
  // through its folder's own totals (which include the files not shown one by one).
  std::vector<TDateTime> newest_below(out.FFileList.size(), kNoDate);
  for (size_t i = out.FFileList.size(); i-- > 0;) {
    TMFT_RECORD& x = *out.FFileList[i];
    if (!x.IsDirectory()) {
      // A file's own totals follow from these.
      x.SetSubFoldersTotals(x.FileSize, x.AllocSize);
      continue;
    }
    TFolderTotals& totals = x.EditFolderTotals();
    totals.SubFoldersNumFiles += totals.ThisFolderNumFiles;
    x.AddSubFoldersTotals(totals.ThisFolderTotSize, totals.ThisFolderTotSizeAlloc);
    TDateTime newest = newest_below[i];
    // The newest of the folder's own files is on the files shown or the entry for the rest
    // (for a folded folder, the entry for everything below).
    for (PMFT_RECORD child : *x.Children) {
      if (!child->IsDirectory()) newest = std::max(newest, child->ModifiedDate);
    }
    if (out.FShowMaxModifiedDate) x.ModifiedDate = std::max(x.ModifiedDate, newest);
    PMFT_RECORD parent = x.ParentMFTRec;
    if (parent == nullptr) continue;
    TFolderTotals& parent_totals = parent->EditFolderTotals();
    parent_totals.SubFoldersNumFiles += totals.SubFoldersNumFiles;
    parent_totals.SubFoldersNumDirs += totals.SubFoldersNumDirs + 1;
    parent->AddSubFoldersTotals(x.SubFoldersTotSize(), x.SubFoldersTotSizeAlloc());
    const uint32_t parent_index = out.arena.IndexOf(parent);
    newest_below[parent_index] = std::max(newest_below[parent_index], newest);
  }

  // Marks: what is still being read (and what holds such folders folded), then what could
  // not be read, then the ancestors of both.
  const auto mark_still_below = [&](PMFT_RECORD from) {
    for (PMFT_RECORD up = from; up != nullptr; up = up->ParentMFTRec) {
      if ((up->FileRecFlags & kRecordIncomplete) != 0) break;
      out.Marks.MarkIncomplete(*up, kStillBelowReason);
    }
  };
  for (PMFT_RECORD folder : still_reading) {
    out.Marks.MarkUnreached(*folder, kStillReadingReason);
    mark_still_below(folder->ParentMFTRec);
  }
  for (const auto& [folder, digest] : folded) {
    if (digest->pending_below > 0) mark_still_below(folder);
  }
  for (const auto& [folder, digest] : folded) {
    // Folders below that could not be read: lower bounds, as for an unfolded folder.
    if (digest->pending_below == 0 && digest->gaps_below > 0) out.Marks.MarkIncomplete(*folder, {});
  }
  for (const auto& [folder, digest] : outcomes) {
    if (digest->outcome == ListingOutcome::kUnread) {
      out.Marks.MarkUnread(*folder, digest->reason);
    } else {
      out.Marks.MarkUnreached(*folder);
    }
  }
  out.Marks.MarkAncestors(out.FDirList);
  out.MFTRoot = out.FindRootRecord();
  return preview;
}

}  // namespace quarvel
