// Saving a finished scan as a snapshot file and loading its sources back (the layout is in
// snapshot_format.h). A loaded source is an ordinary TNTFS_FILES: the same records, name
// storage, gaps, marks and hard links that the scan built, so every view, export and
// comparison treats it like the source it was saved from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/disk_size_info.h"

namespace quarvel {

class TNTFS_FILES;

// One source to save: its records and the disk figures shown for it.
struct SnapshotSource {
  const TNTFS_FILES* files = nullptr;
  TDiskSizeInfo disk;
};

// The whole snapshot of sources as bytes.
std::string EncodeSnapshot(const std::vector<SnapshotSource>& sources);

// Writes the snapshot to path through a temporary file renamed at the end; refuses a path
// that is not a regular file or is one of the scan's inputs (output_file.h). False with a
// one-line reason when nothing was written.
bool WriteSnapshot(const std::vector<SnapshotSource>& sources, const std::string& path,
                   std::string& error);

// True when the file at path starts with the snapshot magic (whatever its name).
bool IsSnapshotFile(const std::string& path);
// True when data starts with the snapshot magic.
bool HasSnapshotMagic(std::string_view data);

// The number of sources the snapshot at path holds (from its header; the sections are
// checked when each source loads). False with a reason when the file cannot be read or has
// no valid header.
bool SnapshotSourceCount(const std::string& path, uint32_t& count, std::string& error);

// Loads source `part` of the snapshot held in data into files, which must hold no records
// yet. The whole file is checked (every section's length, the end mark), so a damaged or cut
// file is refused whichever source is asked for. False with a reason (naming the byte
// offset) when data is not a valid snapshot; files may then hold part of the source.
bool DecodeSnapshotSource(std::string_view data, uint32_t part, TNTFS_FILES& files,
                          std::string& error);

}  // namespace quarvel
