#include "core/sources/portable_device_scan.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/model/scan_preview.h"
#include "core/platform/date_time.h"
#include "core/platform/debug_log.h"
#include "core/platform/fs_names.h"
#include "core/sources/portable_devices.h"

namespace quarvel {

namespace {

constexpr uint64_t kFirstRecNo = 24;
// Progress is passed on at most once per this many files within a folder.
constexpr int64_t kFilesPerProgress = 100;

struct FolderToList {
  PMFT_RECORD record;
  uint32_t storage_id;
  uint32_t object;  // kPortableStorageRoot: the storage's top level
  double share;     // of the whole walk's progress
};

// Walks folders of one open device depth first, in the device's order, on one thread.
class DeviceWalker {
 public:
  DeviceWalker(TNTFS_FILES& files, PortableDevice& device, const TRecordPredicate& exclude,
               PMFT_RECORD root)
      : files_(files), device_(device), exclude_(exclude) {
    if (files_.FPreviewPort != nullptr) tracker_ = std::make_unique<PreviewTracker>(files_, root);
  }

  // The storages become the first level of folders below root, each walked in turn.
  void WalkStorages(PMFT_RECORD root, const std::vector<PortableStorageInfo>& storages) {
    std::vector<FolderToList> queued;
    std::vector<PMFT_RECORD> records;
    for (const PortableStorageInfo& storage : storages) {
      PMFT_RECORD record =
          AddRecord(root, FileNameToUtf16(StorageDisplayName(storage)), true, 0, 0);
      if (record == nullptr) continue;
      queued.push_back({record, storage.id, kPortableStorageRoot, 0});
      records.push_back(record);
    }
    Queue(queued, 1.0);
    if (tracker_ != nullptr) {
      tracker_->FolderListed(*root, records, records, ListingOutcome::kListed);
    }
    SlowScanFolderMTP();
  }

  // The folder object of a storage (kPortableStorageRoot: the storage's top level) below root.
  void WalkFolder(PMFT_RECORD root, uint32_t storage_id, uint32_t object) {
    stack_.push_back({root, storage_id, object, 1.0});
    SlowScanFolderMTP();
  }

  int64_t Files() const { return files_count_; }
  int64_t Folders() const { return folders_count_; }
  // Share of the walk done, 0..99: 100 is only reported for a walk that ended.
  int Percent() const { return std::min(99, static_cast<int>(progress_ * 100)); }

 private:
  // Lists every queued folder, queueing its subfolders in front of the rest, so records are
  // created depth first and each folder's children together.
  void SlowScanFolderMTP() {
    while (!stack_.empty() && !files_.Cancelled()) {
      FolderToList folder = stack_.back();
      stack_.pop_back();
      if (!entered_.insert({folder.storage_id, folder.object}).second) {
        // A device that reports a folder below itself: entered once only.
        progress_ += folder.share;
        if (tracker_ != nullptr) {
          tracker_->FolderListed(*folder.record, {}, {}, ListingOutcome::kListed);
        }
        continue;
      }
      std::vector<PortableObjectInfo> children;
      std::string error;
      const bool listed = device_.ListChildren(folder.storage_id, folder.object, children, error);
      if (!listed) {
        files_.Gaps.Add(TGapKind::kUnreadableFolder,
                        Utf16ToFileName(GetRecordPath(folder.record)) + ": " + error);
        files_.Marks.MarkUnread(*folder.record, error);
      }
      std::vector<FolderToList> subfolders;
      std::vector<PMFT_RECORD> records;
      std::vector<PMFT_RECORD> entered;
      for (const PortableObjectInfo& child : children) {
        if (child.name.empty()) continue;
        const TDateTime modified =
            child.modified_unix > 0 ? DateTimeFromUnix(child.modified_unix) : 0;
        PMFT_RECORD record = AddRecord(folder.record, FileNameToUtf16(child.name), child.folder,
                                       child.folder ? 0 : child.size, modified);
        if (record == nullptr) continue;
        if (tracker_ != nullptr) records.push_back(record);
        if (child.folder) {
          subfolders.push_back({record, folder.storage_id, child.id, 0});
          if (tracker_ != nullptr) entered.push_back(record);
        }
      }
      if (subfolders.empty()) progress_ += folder.share;
      Queue(subfolders, folder.share);
      ReportProgress();
      if (files_.OnFolderListed) files_.OnFolderListed();
      if (tracker_ != nullptr) {
        tracker_->FolderListed(*folder.record, records, entered,
                               listed ? ListingOutcome::kListed : ListingOutcome::kUnread, error);
        if (tracker_->Due()) tracker_->Publish();
      }
    }
    // A cancel leaves the folders still queued unread.
    for (const FolderToList& folder : stack_) files_.Marks.MarkUnreached(*folder.record);
    stack_.clear();
  }

  void Queue(const std::vector<FolderToList>& folders, double share) {
    if (folders.empty()) return;
    const double each = share / static_cast<double>(folders.size());
    // Pushed last to first, so the first is listed next.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
      stack_.push_back(*it);
      stack_.back().share = each;
    }
  }

  // A new record below parent, or nullptr when the exclude filter drops it.
  PMFT_RECORD AddRecord(PMFT_RECORD parent, std::u16string name, bool folder, uint64_t size,
                        TDateTime modified) {
    if (name.size() > UINT16_MAX) name.resize(UINT16_MAX);
    TMFT_RECORD candidate{};
    candidate.ParentMFTRec = parent;
    candidate.FileRecFlags = folder ? kRecordIsDirectory : 0;
    candidate.FileSize = size;
    candidate.AllocSize = size;
    candidate.ModifiedDate = modified;
    candidate.SetName(RecordName(name));
    if (exclude_ && exclude_(&candidate)) return nullptr;

    PMFT_RECORD record = files_.NewRecord();
    *record = candidate;
    record->RecNo = next_recno_++;
    record->ParentRec = parent->RecNo;
    files_.SetRecordName(*record, name);
    files_.AddToFileList(record);
    if (folder) {
      files_.AddToDirList(record);
      ++folders_count_;
    } else if (++files_count_ % kFilesPerProgress == 0) {
      ReportProgress();
    }
    return record;
  }

  void ReportProgress() {
    if (!files_.OnProgress) return;
    // 100 % is reserved for the end of the walk.
    files_.OnProgress(files_.index, Percent(), files_count_, folders_count_);
  }

  TNTFS_FILES& files_;
  PortableDevice& device_;
  const TRecordPredicate& exclude_;
  std::vector<FolderToList> stack_;
  std::set<std::pair<uint32_t, uint32_t>> entered_;
  uint64_t next_recno_ = kFirstRecNo;
  int64_t files_count_ = 0;
  int64_t folders_count_ = 0;
  double progress_ = 0;
  // What the previews are built from; only while previews may be asked for.
  std::unique_ptr<PreviewTracker> tracker_;
};

std::string WithoutTrailingSeparators(std::string path) {
  while (!path.empty() && path.back() == kDevicePathSeparator) path.pop_back();
  return path;
}

}  // namespace

std::unique_ptr<TNTFS_FILES> CreateDeviceSource(std::shared_ptr<PortableDeviceLayer> layer,
                                                const std::string& device_path) {
  auto files = std::make_unique<TNTFS_FILES>();
  files->FSlowMode = true;
  files->FSource = device_path;
  files->FMTPFriendlyName = device_path;
  files->FMTPDevMan = std::move(layer);
  return files;
}

void TNTFS_FILES::DoDeviceMode(const TRecordPredicate& exclude) {
  FSource = WithoutTrailingSeparators(FMTPFriendlyName);
  FRootName = FileNameToUtf16(FSource);
  PMFT_RECORD root = NewRecord();
  root->RecNo = kRootRecNo;
  root->FileRecFlags = kRecordIsDirectory;
  SetRecordName(*root, FRootName);
  AddToFileList(root);
  AddToDirList(root);

  DebugLog("DoSlowMode - SlowScanFolderMTP " + FSource);
  ResolvedDevicePath resolved;
  std::unique_ptr<PortableDevice> device;
  std::string error = "No portable device access";
  if (FMTPDevMan == nullptr || Cancelled() ||
      !ResolveDevicePath(*FMTPDevMan, FSource, resolved, error, &device)) {
    if (!Cancelled()) {
      DebugLog("DoSlowMode - " + error);
      SetError(error);
    } else {
      Marks.MarkUnreached(*root);
    }
    if (OnProgress) OnProgress(index, Cancelled() ? 0 : 100, 0, 0);
    return;
  }
  // The storage the walk reads, or the device's first one, gives the source's disk figures.
  const PortableStorageInfo* storage = resolved.in_storage         ? &resolved.storage
                                       : resolved.storages.empty() ? nullptr
                                                                   : &resolved.storages.front();
  if (storage != nullptr) {
    FTotalBytes = storage->capacity;
    FFreeBytes = storage->free_space;
  }

  DeviceWalker walker(*this, *device, exclude, root);
  if (resolved.in_storage) {
    walker.WalkFolder(root, resolved.storage.id, resolved.object);
  } else {
    walker.WalkStorages(root, resolved.storages);
  }
  // A cancelled walk did not get to the end: its last share stands.
  const int percent = Cancelled() ? walker.Percent() : 100;
  if (OnProgress) OnProgress(index, percent, walker.Files(), walker.Folders());
}

}  // namespace quarvel
