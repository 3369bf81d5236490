#include "core/sources/scan_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>

#include "core/filters/filter.h"
#include "core/i18n/translate.h"
#include "core/model/file_list_names.h"
#include "core/model/record_leases.h"
#include "core/platform/date_time.h"
#include "core/platform/debug_log.h"
#include "core/platform/mounts.h"
#include "core/platform/output_file.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/snapshot/snapshot.h"
#include "core/sources/elevated_helper.h"
#include "core/sources/portable_device_scan.h"
#include "core/sources/portable_devices.h"

namespace quarvel {

namespace {

// "image.raw@2" names partition 2 of a disk image; the suffix is kept for the opener.
std::string WithoutPartitionSuffix(const std::string& target) {
  size_t at = target.rfind('@');
  if (at == std::string::npos || at + 1 == target.size()) return target;
  bool digits = std::all_of(target.begin() + static_cast<ptrdiff_t>(at) + 1, target.end(),
                            [](char c) { return c >= '0' && c <= '9'; });
  return digits ? target.substr(0, at) : target;
}

bool CanRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Disk figures of a source: the volume's own (NTFS), its file system's (folders) or its
// storage's (portable devices, known once the walk has read them); none for file lists and
// dumps, whose totals describe no disk of this machine.
TDiskSizeInfo DiskSizeInfoOf(const ScanSource& source, const TNTFS_FILES* m) {
  TDiskSizeInfo info;
  info.itempath = source.display;
  // A snapshot keeps the figures of the source it was saved from.
  bool has_disk = source.kind == SourceKind::kFolder || source.kind == SourceKind::kNtfsVolume ||
                  source.kind == SourceKind::kPortableDevice ||
                  (m != nullptr && m->FSnapshotLoaded);
  if (m != nullptr && m->FSnapshotLoaded && !m->FOriginalSource.empty()) {
    info.itempath = m->FOriginalSource;
  }
  if (has_disk && m != nullptr && m->FTotalBytes > 0) {
    info.totalspace = m->FTotalBytes;
    info.freespace = m->FFreeBytes;
    info.reservedspace = m->FReservedBytes;
    info.hastotalandfreespace = true;
  }
  return info;
}

// A target that names no file and could be a device path ("Phone\\DCIM"): relative, and
// not spelled as a path of this machine ("./x", "../x").
bool IsDevicePathCandidate(const std::string& target, int stat_error) {
  return stat_error == ENOENT && !target.empty() && target[0] != '/' && !target.starts_with("./") &&
         !target.starts_with("../");
}

}  // namespace

bool ClassifyTarget(const std::string& target, ScanSource& source, std::string& error) {
  source = ScanSource{};
  source.display = target;
  std::string file = WithoutPartitionSuffix(target);
  struct stat st {};
  if (target.empty() || ::stat(file.c_str(), &st) != 0) {
    const int stat_error = errno;
    if (IsDevicePathCandidate(target, stat_error)) {
      ResolvedDevicePath resolved;
      std::string device_error;
      if (ResolveDevicePath(*PortableDeviceLayerInUse(), target, resolved, device_error)) {
        source.kind = SourceKind::kPortableDevice;
        source.path = target;
        return true;
      }
      DebugLog("Not a portable device path: " + device_error);
    }
    error = target + ": " + std::strerror(stat_error);
    return false;
  }
  // Nothing to scan in these, and opening a FIFO would wait for a writer for ever.
  const char* unscannable = S_ISFIFO(st.st_mode)   ? "a FIFO"
                            : S_ISSOCK(st.st_mode) ? "a socket"
                            : S_ISCHR(st.st_mode)  ? "a character device"
                                                   : nullptr;
  if (unscannable != nullptr) {
    error =
        target + ": cannot scan " + unscannable +
        "; give a folder, an NTFS device or image, an .mft dump, a .csv/.tsv/.json file list or "
        "a snapshot";
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    source.path = AbsolutePath(target);
    source.kind = SourceKind::kFolder;
    // The mount point of an NTFS volume whose device we may read: decode its MFT.
    std::vector<MountEntry> mounts = ReadMounts();
    if (const MountEntry* m = FindMountAt(mounts, source.path);
        m != nullptr && IsNtfsMountType(m->fs_type) && m->source.rfind("/dev/", 0) == 0 &&
        CanRead(m->source)) {
      source.kind = SourceKind::kNtfsVolume;
      source.path = m->source;
    }
    return true;
  }
  source.path =
      file == target ? AbsolutePath(target) : AbsolutePath(file) + target.substr(file.size());
  if (IsSnapshotFile(file)) {
    source.kind = SourceKind::kCsvFile;  // loaded like a file list, whatever its name
  } else if (EndsWithIgnoringAsciiCase(file, ".mft")) {
    source.kind = SourceKind::kMftDump;
  } else if (IsFileListName(file)) {
    source.kind = SourceKind::kCsvFile;
  } else {
    source.kind = SourceKind::kNtfsVolume;  // a block device or an image file
  }
  return true;
}

bool ExpandSnapshotSources(std::vector<ScanSource>& sources, std::string& error) {
  std::vector<ScanSource> expanded;
  expanded.reserve(sources.size());
  for (const ScanSource& source : sources) {
    uint32_t count = 1;
    if (source.kind == SourceKind::kCsvFile && IsSnapshotFile(source.path) &&
        !SnapshotSourceCount(source.path, count, error)) {
      return false;
    }
    for (uint32_t part = 0; part < count; ++part) {
      expanded.push_back(source);
      expanded.back().snapshot_part = part;
    }
  }
  sources = std::move(expanded);
  return true;
}

std::string SourceFile(const ScanSource& source) {
  if (source.kind == SourceKind::kPortableDevice) return source.path;
  return WithoutPartitionSuffix(source.path);
}

void ProtectSourceInputs(const std::vector<ScanSource>& sources) {
  ClearProtectedInputs();
  for (const ScanSource& source : sources) {
    // Folders and devices are walked, not files an output could replace.
    if (source.kind != SourceKind::kFolder && source.kind != SourceKind::kPortableDevice) {
      ProtectInput(SourceFile(source));
    }
  }
}

ScanProgress CombineScanProgress(const std::vector<SourceProgress>& sources) {
  ScanProgress total;
  if (sources.empty()) return total;
  int64_t records = 0;
  bool all_ntfs = true;
  int percent_sum = 0;
  for (const SourceProgress& s : sources) {
    total.numfiles += s.numfiles;
    total.numdirs += s.numdirs;
    records += s.num_mft_records;
    all_ntfs = all_ntfs && s.num_mft_records > 0;
    percent_sum += s.percent;
  }
  if (all_ntfs) {
    double weighted = 0;
    for (const SourceProgress& s : sources) {
      weighted +=
          std::nearbyint(static_cast<double>(s.percent) * static_cast<double>(s.num_mft_records) /
                         static_cast<double>(records));
    }
    total.percent = std::min(100, static_cast<int>(weighted));
  } else {
    total.percent = percent_sum / static_cast<int>(sources.size());
  }
  return total;
}

std::unique_ptr<TNTFS_FILES> ScanDriver::OpenSource(const ScanSource& source, std::string& error) {
  try {
    switch (source.kind) {
      case SourceKind::kNtfsVolume:
        DebugLog("NTFS " + source.path);
        if (source.through_elevated_helper) return CreateThroughElevatedHelper(source.path);
        return TNTFS_FILES::CreateVolume(source.path);
      case SourceKind::kMftDump:
        DebugLog("驱动器 " + source.path + "扫描");
        return TNTFS_FILES::CreateFromDump(source.path);
      case SourceKind::kCsvFile: {
        DebugLog("CSV 扫描");
        std::unique_ptr<TNTFS_FILES> files = TNTFS_FILES::CreateSlow(source.path);
        files->FSnapshotPart = source.snapshot_part;
        return files;
      }
      case SourceKind::kFolder:
        DebugLog("文件夹/子系统/网络/MTP 扫描");
        return TNTFS_FILES::CreateSlow(source.path);
      case SourceKind::kPortableDevice:
        DebugLog("文件夹/子系统/网络/MTP 扫描");
        return CreateDeviceSource(PortableDeviceLayerInUse(), source.path);
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  return nullptr;
}

ScanDriver::~ScanDriver() {
  FreeRecordContents(rootmftmulti_);
}

void ScanDriver::Run(const std::vector<ScanSource>& sources, const ScanOptions& options,
                     const ProgressHandler& on_progress) {
  sources_.clear();
  ds_.clear();
  errors_.clear();
  FreeRecordContents(rootmftmulti_);  // its sums live in folder data it owns
  rootmftmulti_ = TMFT_RECORD{};
  // A Cancel that came before Run began (the window's Cancel pressed at once, while the
  // scan thread was still starting) still counts; cancelled_ is never reset, as a driver
  // runs one scan.
  ProtectSourceInputs(sources);

  std::vector<std::string> open_errors(sources.size());
  {
    std::lock_guard lock(sources_mutex_);
    for (size_t i = 0; i < sources.size(); ++i) {
      sources_.push_back(OpenSource(sources[i], open_errors[i]));
      if (sources_.back() != nullptr && cancelled_) sources_.back()->CancelProcess();
      ds_.push_back(DiskSizeInfoOf(sources[i], sources_.back().get()));
    }
  }

  DebugLog(std::string("ShowMaxModifiedDate=") + (options.show_max_modified_date ? "1" : "0"));
  std::vector<SourceProgress> progress(sources.size());
  std::mutex progress_mutex;
  std::vector<std::thread> threads;
  const bool folders_only =
      FoldersOnlyFilterActive(options.filter_include, options.match_entire_path);
  TDateTime gmt_offset = LocalTimeOffsetDays();
  // The include filter decides what counts only once every record is read.
  PreviewPort* preview_port = options.filter_include.empty() ? preview_port_.get() : nullptr;
  {
    std::lock_guard lock(preview_mutex_);
    previews_.assign(sources.size(), nullptr);
  }

  // What each source turned out to be: a refused elevation makes a helper source a walk.
  std::vector<ScanSource> scanned = sources;
  auto prepare = [&](size_t i, TNTFS_FILES* m) {
    m->index = static_cast<int>(i);
    m->WasCSVFile = scanned[i].kind == SourceKind::kCsvFile;
    m->Fgmttimeoffset = gmt_offset;
    m->FShowMaxModifiedDate = options.show_max_modified_date;
    m->FCrossFileSystems = options.cross_file_systems;
    m->FPreviewPort = preview_port;
    m->OnFolderListed = folder_hook_;
    m->OnProgress = [&, i, m](int, int percent, int64_t files, int64_t dirs) {
      std::lock_guard lock(progress_mutex);
      progress[i] = {percent, files, dirs, m->NumMFTRecords};
      if (on_progress) on_progress(CombineScanProgress(progress));
    };
  };
  auto process = [&options, folders_only](TNTFS_FILES* m) {
    try {
      m->ProcessMFTRecords(options.filter_exclude, options.match_entire_path);
      if (folders_only) {
        m->CalculateDirSizes(true, m->WasCSVFile, m->CSVHasFilesFlag, true, true);
      }
      FilterResults(*m, options.filter_include, options.filter_exclude, false,
                    options.match_entire_path, folders_only);
      m->CalculateDirSizes(true, m->WasCSVFile, m->CSVHasFilesFlag, folders_only, folders_only);
    } catch (const std::exception& e) {
      m->SetError(e.what());
    } catch (...) {
      m->SetError("unknown error");
    }
  };
  // A mounted NTFS volume whose elevation was refused is walked at its mount point instead,
  // as it would have been without the helper.
  auto walk_instead = [&](size_t i, TNTFS_FILES* m) {
    const ScanSource& helper = sources[i];
    if (helper.fallback_folder.empty() || !m->WasError || !IsElevationRefusal(m->ErrorMEssage) ||
        cancelled_) {
      return;
    }
    DebugLog("Elevation refused (" + m->ErrorMEssage + "); walking " + helper.fallback_folder);
    ScanSource folder;
    folder.path = helper.fallback_folder;
    folder.display = helper.display;
    std::string error;
    std::unique_ptr<TNTFS_FILES> walk = OpenSource(folder, error);
    if (walk == nullptr) return;  // the refusal stays the source's error
    TNTFS_FILES* w = walk.get();
    scanned[i] = folder;
    prepare(i, w);
    {
      std::lock_guard lock(sources_mutex_);
      sources_[i] = std::move(walk);
      if (cancelled_) w->CancelProcess();
    }
    ds_[i] = DiskSizeInfoOf(folder, w);
    process(w);
  };

  for (size_t i = 0; i < sources_.size(); ++i) {
    TNTFS_FILES* m = sources_[i].get();
    if (m == nullptr) continue;
    prepare(i, m);
    // Each source's thread works on the records under the lease the scan holds.
    threads.emplace_back([&, i, m, lease = CurrentRecordLease()] {
      RecordLeaseScope scope(lease);
      process(m);
      walk_instead(i, m);
    });
  }
  for (std::thread& t : threads) t.join();
  // A device's figures come from the storage its walk read.
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i] != nullptr &&
        (scanned[i].kind == SourceKind::kPortableDevice || sources_[i]->FSnapshotLoaded)) {
      ds_[i] = DiskSizeInfoOf(scanned[i], sources_[i].get());
    }
  }

  // One running counter across every source, so each record has a distinct name order.
  int32_t sort_index = 1;
  for (auto& m : sources_) {
    if (m != nullptr && options.name_order) m->SetNameSortIndex(m->MFTRoot, sort_index);
  }

  for (size_t i = 0; i < sources_.size(); ++i) {
    std::string message;
    if (sources_[i] == nullptr) {
      message = open_errors[i];
    } else if (sources_[i]->WasError) {
      message = sources_[i]->ErrorMEssage;
    } else {
      continue;
    }
    errors_.push_back(_("错误") + ": " + _(message) + " [" + sources[i].display + "]");
    DebugLog(errors_.back());
    std::lock_guard lock(sources_mutex_);
    sources_[i].reset();
  }

  for (size_t i = 0; i < sources_.size(); ++i) {
    TNTFS_FILES* m = sources_[i].get();
    if (m == nullptr || m->MFTRoot == nullptr) continue;
    // A streamed volume learns its disk figures from the stream, after it was opened.
    if (scanned[i].through_elevated_helper) ds_[i] = DiskSizeInfoOf(scanned[i], m);
    ds_[i].usedspace = m->MFTRoot->SubFoldersTotSizeAlloc();
    rootmftmulti_.AddSubFoldersTotals(m->MFTRoot->SubFoldersTotSize(),
                                      m->MFTRoot->SubFoldersTotSizeAlloc());
  }
  for (auto& m : sources_) {
    if (m == nullptr) continue;
    m->OnProgress = nullptr;  // the handler captured this call's locals
    m->FPreviewPort = nullptr;
    m->OnFolderListed = nullptr;
  }
}

void ScanDriver::SetPreviewHandler(PreviewHandler handler) {
  preview_handler_ = std::move(handler);
  preview_port_ = std::make_unique<PreviewPort>(
      [this](int source, std::shared_ptr<const SourcePreview> preview) {
        std::lock_guard lock(preview_mutex_);
        if (source < 0 || static_cast<size_t>(source) >= previews_.size()) return;
        previews_[static_cast<size_t>(source)] = std::move(preview);
        auto combined = std::make_shared<ScanPreview>();
        combined->sources = previews_;
        preview_handler_(std::move(combined));
      });
}

void ScanDriver::RequestPreview() {
  if (preview_port_ != nullptr) preview_port_->Request();
}

void ScanDriver::Cancel() {
  cancelled_ = true;
  std::lock_guard lock(sources_mutex_);
  for (auto& m : sources_) {
    if (m != nullptr) m->CancelProcess();
  }
}

}  // namespace quarvel
