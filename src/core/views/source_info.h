// The texts of the information panel beside the source list (drive, name, total, used and
// free space with percentages) and the window caption, for the selected entry and the disk
// figures of the scanned sources.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/disk_size_info.h"
#include "core/model/source_kinds.h"
#include "core/views/format.h"

namespace quarvel {

struct SourceInfoInput {
  bool has_selection = false;               // an entry of the source list is selected
  SourceEntryKind kind = kSourceKindDrive;  // its kind
  std::string text;                         // its text
  std::string path;                         // its mount point or device (drive entries)
  std::string current_drive;     // the current source as shown to the user (CurrentDrive)
  bool has_root = false;         // a scan result exists
  uint64_t root_size_alloc = 0;  // its root's SubFoldersTotSizeAlloc
  SizeFormat format;             // display unit, TreeDecimals and number format
  // The figures of a drive entry when no scan has filled ds yet (FillDiskSizeInfo).
  std::function<TDiskSizeInfo(const std::string& path)> fill_disk_size_info;
  // The translation function for "n/a" and the bracketed kind names.
  std::function<std::string(std::string_view)> translate;
};

struct SourceInfoTexts {
  std::string drive;               // lblDrive
  std::string drive_serial;        // lblDriveSerial
  std::string total_space;         // lblTotalSpace
  std::string space_used;          // lblSpaceUsed
  std::string space_used_percent;  // lblSpaceUsedPerc
  std::string space_free;          // lblSpaceFree
  std::string space_free_percent;  // lblSpaceFreePerc
  std::string caption;             // the window caption
  // The figures behind the texts (totalspace, freespace, totalspaceused of the window).
  uint64_t total = 0;
  uint64_t free = 0;
  uint64_t used = 0;
};

// Without a selection only the caption is set ("Quarvel"); the window shows its labels'
// own captions. With a drive entry and an empty ds, ds gets that drive's figures, so a
// drive shows its space before it is scanned.
SourceInfoTexts SourceInfo(const SourceInfoInput& input, std::vector<TDiskSizeInfo>& ds);

}  // namespace quarvel
