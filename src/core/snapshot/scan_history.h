// The scan history: the last scans of each source, kept as snapshot files in one folder of
// the user's data ($XDG_DATA_HOME/quarvel/history), each with a small index entry beside it
// (history_entry.h) so that the list of stored scans is read without decoding snapshots.
//
// Files: "<id>.qvsnap" (the snapshot, one source) and "<id>.qvhist" (its entry). An id is the
// hash of the source's bytes, the scan's time and a counter ("3f9a...-1712345678901-0"), so
// any source, whatever bytes its path holds, gives a plain file name; the source itself is
// kept in the entry. The snapshot is written first and the entry second, each through a
// temporary file renamed at the end, so an entry never names a snapshot that is not complete.
//
// What the folder holds besides complete pairs is left over: an entry without its snapshot
// is never listed and is removed by the next pruning; a snapshot without a readable entry
// (a damaged entry, or a writer in another window between its two renames) and unfinished
// temporary files are removed once they are older than an hour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/snapshot/history_entry.h"
#include "core/snapshot/snapshot.h"

namespace quarvel {

class TNTFS_FILES;

struct ScanHistoryLimits {
  // The newest scans kept of each source; 0 turns recording off (what is stored stays).
  uint32_t scans_per_source = 10;
  // The most bytes the whole history may take.
  uint64_t total_bytes = uint64_t{1024} << 20;
};

struct ScanHistoryEntry {
  std::string id;             // what Delete takes
  std::string snapshot_path;  // the snapshot to load
  uint64_t stored_bytes = 0;  // snapshot and entry together
  HistoryEntryInfo info;
};

struct HistoryRecordOutcome {
  bool written = false;
  std::string id;  // of the scan written
  // Nothing was written: the snapshot alone is larger than the size limit.
  bool too_large = false;
  uint64_t snapshot_bytes = 0;
  std::vector<std::string> removed;  // ids pruned after the write
};

// The totals, the gap mark and the source of a scanned source for its entry: what the
// snapshot shows when it is opened again. Filters are not kept in snapshots, so for a source
// whose records are filtered the totals are summed again over the snapshot's records.
bool HistoryInfoOf(const TNTFS_FILES& files, const std::string& snapshot_path,
                   HistoryEntryInfo& info, std::string& error);

class ScanHistory {
 public:
  explicit ScanHistory(std::string folder) : folder_(std::move(folder)) {}
  // $XDG_DATA_HOME/quarvel/history (~/.local/share/quarvel/history without it).
  static std::string DefaultFolder();
  const std::string& Folder() const { return folder_; }

  // The stored scans, newest first (the id breaks ties). A missing folder is an empty
  // history; entries that cannot be read or whose snapshot is missing are left out. False
  // with a reason only when the folder cannot be read.
  bool List(std::vector<ScanHistoryEntry>& entries, std::string& error) const;

  // Stores one scanned source (display: the source as the window named it) as a scan of
  // scanned_at_ms, then prunes. Nothing is written while limits.scans_per_source is 0, nor
  // when the snapshot alone exceeds limits.total_bytes (too_large; nothing else is removed
  // for it). False with a reason when writing failed (nothing was kept) or, with written set,
  // when pruning could not remove something.
  bool Record(const SnapshotSource& source, const std::string& display, int64_t scanned_at_ms,
              const ScanHistoryLimits& limits, HistoryRecordOutcome& outcome, std::string& error);

  // Removes the oldest scans of each source beyond limits.scans_per_source (none while it is
  // 0), then the oldest scans overall while everything stored takes more than
  // limits.total_bytes; never the scan `keep`. Clears left-over files first. Every removal
  // that fails is named in error (false); the others still happen.
  bool Prune(const ScanHistoryLimits& limits, const std::string& keep,
             std::vector<std::string>& removed, std::string& error);

  // Removes one stored scan (its entry first, so it is never listed without its snapshot).
  bool Delete(const std::string& id, std::string& error);

 private:
  std::string PathOf(const std::string& id, const char* extension) const;

  std::string folder_;
};

}  // namespace quarvel
