#include "core/model/scan_preview.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/i18n/translate.h"
#include "core/model/ntfs_files.h"
#include "core/platform/fs_names.h"

namespace quarvel {

namespace {

// A preview costs the walk at most 1/(1 + kPauseFactor) of the publishing thread's time.
constexpr int64_t kPauseFactor = 19;
// And no preview costs more than 1/kBudgetFactor of the time the walk has run so far, so a
// fast walk of many folders (where copying them would slow it most and a preview helps
// least) publishes late or not at all: the sum of the copies stays near a twentieth of the
// walk however the previews fall.
constexpr int64_t kBudgetFactor = 39;
// What copying one folder's digest costs, a little above what a walk of a million files on
// tmpfs measured (about 2.2 microseconds). A constant rather than the last preview's figure:
// a small preview's fixed costs would make every later one look dearer than it is.
constexpr int64_t kNsPerFolder = 2500;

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

// The name of the entry that stands for the files of a folder not shown one by one. Plain
// digits, without a separator that could pass for an extension's dot.
std::u16string OtherFilesName(int64_t count) {
  std::string text = _("%1 other files");
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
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
    copy->FileRecFlags = static_cast<uint16_t>(source.FileRecFlags & ~kRecordScanMarks);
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
      record->Children = new std::vector<PMFT_RECORD>();
    }
    if (parent != nullptr) parent->Children->push_back(record);
  }

  TNTFS_FILES& out_;
  uint64_t next_recno_ = 24;
  int32_t next_sort_index_ = 1;
};

}  // namespace

PreviewTracker::PreviewTracker(const TNTFS_FILES& source, const TMFT_RECORD* root)
    : source_(source), root_(root), port_(source.FPreviewPort), started_ns_(NowNs()) {}

bool PreviewTracker::Asked() const {
  return port_ != nullptr && port_->Requests() != answered_;
}

bool PreviewTracker::Due(int64_t folders_pending) {
  if (!Asked()) return false;
  const int64_t now = NowNs();
  if (now < not_before_ns_) return false;
  const int64_t expected_cost = (FoldersListed() + folders_pending + 1) * kNsPerFolder;
  if (now - started_ns_ < expected_cost * kBudgetFactor) return false;
  publish_started_ns_ = now;
  return true;
}

void PreviewTracker::Publish() {
  if (port_ == nullptr) return;
  // From the moment Due said yes: what the walk did to hand its folders over counts too.
  const int64_t start = publish_started_ns_ != 0 ? publish_started_ns_ : NowNs();
  publish_started_ns_ = 0;
  answered_ = port_->Requests();
  port_->Publish(source_.index, Build());
  const int64_t end = NowNs();
  not_before_ns_ = end + (end - start) * kPauseFactor;
}

void PreviewTracker::FolderListed(const TMFT_RECORD& folder, std::span<const PMFT_RECORD> children,
                                  std::span<const PMFT_RECORD> entered, ListingOutcome outcome,
                                  std::string_view reason, std::span<const PreviewLink> links) {
  if (digest_of_.count(&folder) != 0) return;
  Digest d;
  d.folder = &folder;
  d.outcome = outcome;
  d.reason.assign(reason);
  d.first_folder = static_cast<uint32_t>(child_folders_.size());

  // Names after the first of a file with several names count their allocation nowhere.
  std::vector<uint32_t> further;
  for (const PreviewLink& link : links) {
    if (!seen_links_[link.device].insert(link.inode).second) further.push_back(link.child);
  }
  std::sort(further.begin(), further.end());

  size_t next_entered = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    const TMFT_RECORD* child = children[i];
    if (child == nullptr) continue;
    if (child->IsDirectory()) {
      const bool is_entered = next_entered < entered.size() && entered[next_entered] == child;
      if (is_entered) ++next_entered;
      child_folders_.push_back({child, is_entered});
      continue;
    }
    const bool further_link = std::binary_search(further.begin(), further.end(), i);
    const uint64_t alloc = further_link ? 0 : child->AllocSize;
    ++d.files;
    d.size += child->FileSize;
    d.alloc += alloc;
    d.newest = d.files == 1 ? child->ModifiedDate : std::max(d.newest, child->ModifiedDate);
    char16_t buffer[kMaxExtensionLength];
    const std::u16string_view key = ExtensionKey(child->Name(), buffer);
    auto found = extensions_.find(key);
    if (found == extensions_.end())
      found = extensions_.emplace(std::u16string(key), TExtTotals{}).first;
    TExtTotals& ext = found->second;
    ext.Size += child->FileSize;
    ext.Alloc += alloc;
    ext.Count += 1;
    // Keeps the largest kLargestFilesShown + 1 files, largest first.
    uint32_t at = d.shown_count;
    while (at > 0 && Larger(*child, *d.shown[at - 1].record)) --at;
    if (at > kLargestFilesShown) continue;
    const uint32_t kept = std::min<uint32_t>(d.shown_count, kLargestFilesShown);
    for (uint32_t j = kept; j > at; --j) d.shown[j] = d.shown[j - 1];
    d.shown[at] = {child, further_link};
    d.shown_count = kept + 1;
  }
  d.folder_count = static_cast<uint32_t>(child_folders_.size()) - d.first_folder;
  digest_of_.emplace(&folder, static_cast<uint32_t>(digests_.size()));
  digests_.push_back(std::move(d));
}

std::shared_ptr<const SourcePreview> PreviewTracker::Build() const {
  auto preview = std::make_shared<SourcePreview>();
  preview->files = std::make_unique<TNTFS_FILES>();
  preview->extensions.insert(extensions_.begin(), extensions_.end());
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
  // Folders are copied before their children, so every copy's parent comes earlier in
  // FFileList; the totals are then summed in one pass from the end.
  struct Listed {
    const Digest* digest;
    PMFT_RECORD copy;
  };
  std::vector<Listed> to_expand;
  std::vector<PMFT_RECORD> still_reading;
  std::vector<std::pair<PMFT_RECORD, const Digest*>> outcomes;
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

  while (!to_expand.empty()) {
    const Listed listed = to_expand.back();
    to_expand.pop_back();
    const Digest& d = *listed.digest;
    PMFT_RECORD folder = listed.copy;
    if (d.outcome != ListingOutcome::kListed) outcomes.emplace_back(folder, &d);
    folder->ThisFolderNumFiles = d.files;
    folder->ThisFolderNumDirs = static_cast<int32_t>(d.folder_count);
    folder->ThisFolderTotSize = d.size;
    folder->ThisFolderTotSizeAlloc = d.alloc;
    const bool fold = d.files > static_cast<int32_t>(kLargestFilesShown + 1);
    const uint32_t shown = fold ? static_cast<uint32_t>(kLargestFilesShown) : d.shown_count;
    folder->Children->reserve(d.folder_count + shown + (fold ? 1 : 0));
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
      PMFT_RECORD others = copy.NewFile(folder, OtherFilesName(rest));
      others->FileSize = d.size - shown_size;
      others->AllocSize = d.alloc - shown_alloc;
      others->ModifiedDate = d.newest;
    }
  }

  // Totals, from the end: each record passes what it holds on to its folder. A file counts
  // through its folder's own totals (which include the files not shown one by one).
  std::vector<TDateTime> newest_below(out.FFileList.size(),
                                      std::numeric_limits<TDateTime>::lowest());
  for (size_t i = out.FFileList.size(); i-- > 0;) {
    TMFT_RECORD& x = *out.FFileList[i];
    if (!x.IsDirectory()) {
      x.ThisFolderTotSize = x.SubFoldersTotSize = x.FileSize;
      x.ThisFolderTotSizeAlloc = x.SubFoldersTotSizeAlloc = x.AllocSize;
      continue;
    }
    x.SubFoldersNumFiles += x.ThisFolderNumFiles;
    x.SubFoldersTotSize += x.ThisFolderTotSize;
    x.SubFoldersTotSizeAlloc += x.ThisFolderTotSizeAlloc;
    TDateTime newest = newest_below[i];
    if (x.ThisFolderNumFiles > 0) {
      // The newest of the folder's own files is on the files shown or the entry for the rest.
      for (PMFT_RECORD child : *x.Children) {
        if (!child->IsDirectory()) newest = std::max(newest, child->ModifiedDate);
      }
    }
    if (out.FShowMaxModifiedDate) x.ModifiedDate = std::max(x.ModifiedDate, newest);
    PMFT_RECORD parent = x.ParentMFTRec;
    if (parent == nullptr) continue;
    parent->SubFoldersNumFiles += x.SubFoldersNumFiles;
    parent->SubFoldersNumDirs += x.SubFoldersNumDirs + 1;
    parent->SubFoldersTotSize += x.SubFoldersTotSize;
    parent->SubFoldersTotSizeAlloc += x.SubFoldersTotSizeAlloc;
    const uint32_t parent_index = out.arena.IndexOf(parent);
    newest_below[parent_index] = std::max(newest_below[parent_index], newest);
  }

  // Marks: what is still being read, then what could not be read, then the ancestors of both.
  for (PMFT_RECORD folder : still_reading) {
    out.Marks.MarkUnreached(*folder, kStillReadingReason);
    for (PMFT_RECORD up = folder->ParentMFTRec; up != nullptr; up = up->ParentMFTRec) {
      if ((up->FileRecFlags & kRecordIncomplete) != 0) break;
      out.Marks.MarkIncomplete(*up, kStillBelowReason);
    }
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
