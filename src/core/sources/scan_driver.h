// The scan driver: turns sources into TNTFS_FILES objects, processes each on its own
// thread with combined progress and cancel, and assembles the result (errors, combined
// totals, name-order numbering across sources). The window and the headless run share it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/disk_size_info.h"
#include "core/model/ntfs_files.h"
#include "core/model/scan_preview.h"

namespace quarvel {

// How a source is read.
enum class SourceKind {
  kFolder,      // directory walk of a folder or non-NTFS file system
  kNtfsVolume,  // MFT of an NTFS block device, image file or NTFS mount point
  kMftDump,     // a saved MFT dump file
  // a CSV/TSV file list exported before, a JSON tree export, or one source of a snapshot
  kCsvFile,
  // a portable device path ("Phone\Internal storage\DCIM"), walked through the portable
  // device layer in use (portable_device_layer.h)
  kPortableDevice,
};

struct ScanSource {
  SourceKind kind = SourceKind::kFolder;
  std::string path;     // what is opened: folder, device/image, dump or CSV file, device path
  std::string display;  // the source as the user named it (used in messages)
  // An NTFS volume read through the elevated helper (pkexec running this program's dump of
  // it into a pipe) instead of being opened here: for a window without the rights to read
  // the device. Only for kNtfsVolume.
  bool through_elevated_helper = false;
  // The folder walked instead when the elevation for the helper is refused or impossible
  // (the mount point of a mounted volume); empty: such a source ends with the refusal.
  std::string fallback_folder;
  // A snapshot file (kCsvFile): which of its sources this one is.
  uint32_t snapshot_part = 0;
};

// Decides how a command-line target is read: a snapshot file (known by its first bytes,
// whatever its name) and ".csv"/".tsv" a file list, ".json" a JSON tree export (read like a
// file list), a ".mft" file a dump, a block device or other regular file
// an NTFS volume or image (an "image@N" partition suffix included), the mount point of a readable
// NTFS device its MFT, any other folder a directory walk. A relative target that names no file is
// tried as a portable device path (which enumerates the attached devices). False with an error text
// when the target does not exist or is a FIFO, a socket or a character device.
bool ClassifyTarget(const std::string& target, ScanSource& source, std::string& error);

// Replaces each snapshot file among sources by one source for each scan source it holds
// (snapshot_part 0, 1, ...), in place. False with a reason when a snapshot's header cannot be
// read.
bool ExpandSnapshotSources(std::vector<ScanSource>& sources, std::string& error);

// The file a source reads (its path without an "@N" partition suffix; a device path as it is).
std::string SourceFile(const ScanSource& source);

// Makes the files the sources read (images, block devices, dumps, file lists) the
// protected inputs that no output may replace, forgetting those of an earlier scan.
// ScanDriver::Run does this itself; a caller that checks its outputs before the scan (or
// dumps instead of scanning) calls it first.
void ProtectSourceInputs(const std::vector<ScanSource>& sources);

struct ScanProgress {
  int percent = 0;
  int64_t numfiles = 0;
  int64_t numdirs = 0;
};

// One source's last reported progress, for CombineScanProgress.
struct SourceProgress {
  int percent = 0;
  int64_t numfiles = 0;
  int64_t numdirs = 0;
  int64_t num_mft_records = 0;
};

// Sums the counts; weights the percentages by MFT record counts when every source is an
// NTFS source, else averages them.
ScanProgress CombineScanProgress(const std::vector<SourceProgress>& sources);

struct ScanOptions {
  std::u16string filter_include;
  std::u16string filter_exclude;
  bool match_entire_path = true;
  // Folders show the newest modified date of the files below them (the setting
  // "ShowMaxModifiedDate", on by default).
  bool show_max_modified_date = true;
  // Folder walks enter mount points of other file systems.
  bool cross_file_systems = false;
  // Number the records in name order across sources (SetNameSortIndex). Every view and
  // export needs it; a run that only prints totals does not.
  bool name_order = true;
};

class ScanDriver {
 public:
  using ProgressHandler = std::function<void(const ScanProgress&)>;
  // Receives each new preview of the running scan, on the thread of the source that made it,
  // serialised by a lock.
  using PreviewHandler = std::function<void(std::shared_ptr<const ScanPreview> preview)>;

  ScanDriver() = default;
  ~ScanDriver();
  ScanDriver(const ScanDriver&) = delete;
  ScanDriver& operator=(const ScanDriver&) = delete;

  // Creates every source (an unopenable one becomes an error and an empty slot), processes
  // them in parallel, numbers the records in name order across sources and reports failed
  // sources. Progress is delivered on the processing threads, serialised by a lock.
  void Run(const std::vector<ScanSource>& sources, const ScanOptions& options,
           const ProgressHandler& on_progress = {});
  // Asks every source to stop; safe from any thread while Run is busy, and also before Run
  // has begun (the scan then stops at once). A driver runs one scan.
  void Cancel();

  // Previews of what the scan has read so far (scan_preview.h), for the folder and device
  // walks: set before Run. Scans that filter their results by an include filter make none,
  // as the filter decides what counts only once everything was read.
  void SetPreviewHandler(PreviewHandler handler);
  // Asks each walk for a preview at its next safe point; safe from any thread. Nothing
  // happens without a handler.
  void RequestPreview();
  // Called by every folder and device walk after each folder it listed, on its thread (tests
  // slow a scan down with it); set before Run.
  void SetFolderHookForTesting(std::function<void()> hook) { folder_hook_ = std::move(hook); }

  // Sources in the order given; a failed source's slot is nullptr.
  std::vector<std::unique_ptr<TNTFS_FILES>>& sources() { return sources_; }
  const std::vector<TDiskSizeInfo>& disk_sizes() const { return ds_; }
  // One line per failed source: "<Error>: <message> [<source>]" through the translation.
  const std::vector<std::string>& errors() const { return errors_; }
  bool cancelled() const { return cancelled_.load(); }
  // Combined root: SubFoldersTotSize and SubFoldersTotSizeAlloc summed over the sources.
  const TMFT_RECORD& rootmftmulti() const { return rootmftmulti_; }

 private:
  std::unique_ptr<TNTFS_FILES> OpenSource(const ScanSource& source, std::string& error);

  std::vector<std::unique_ptr<TNTFS_FILES>> sources_;
  std::vector<TDiskSizeInfo> ds_;
  std::vector<std::string> errors_;
  std::atomic<bool> cancelled_{false};
  std::mutex sources_mutex_;
  TMFT_RECORD rootmftmulti_{};
  PreviewHandler preview_handler_;
  std::unique_ptr<PreviewPort> preview_port_;
  std::mutex preview_mutex_;  // guards previews_ and the calls of preview_handler_
  std::vector<std::shared_ptr<const SourcePreview>> previews_;
  std::function<void()> folder_hook_;
};

}  // namespace quarvel
