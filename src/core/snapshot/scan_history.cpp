/*
 * Keeps the scan history folder. Record picks a free id from the source's hash, the scan time and
 * a counter; it writes the snapshot, works out the entry's totals with HistoryInfoOf, writes the
 * entry and then calls Prune. List and Prune both start from ReadFolder, which pairs "<id>.qvsnap"
 * and "<id>.qvhist" files by id, decodes each entry and sorts the complete pairs newest first.
 * Everything else ReadFolder finds becomes a leftover carrying its age and size. Prune removes
 * leftovers and then whole scans through Delete, and every failure comes back as a text reason
 * alongside false.
 */
#include "core/snapshot/scan_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "core/model/ntfs_files.h"
#include "core/platform/output_file.h"
#include "core/platform/paths.h"
#include "core/snapshot/snapshot_format.h"

namespace quarvel {

namespace {

constexpr const char* kEntryExtension = ".qvhist";
// Left-over files younger than this may belong to a writer in another window.
constexpr time_t kLeftoverGraceSeconds = 60 * 60;

// FNV-1a: a stable spread of the source's bytes over 64 bits, for file names only (the entry
// keeps the source itself, so a collision costs nothing but a shared prefix).
uint64_t HashOf(const std::string& bytes) {
  // This is the FNV-1a 64-bit offset basis; each byte is XORed in and then multiplied by the FNV
  // prime.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Ids are made of hexadecimal digits, decimal digits and dashes; anything else (a slash, a
// dot) is not one of ours and never becomes part of a path.
bool IsHistoryId(std::string_view id) {
  // Only lowercase hex is accepted, which matches the %llx that Record writes. Record's ids are 16
  // hex digits, a dash, at most 19 decimal digits, a dash and a counter, well under 64.
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
  });
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Gives, for example, Cannot remove "<path>": followed by the system's text for err.
std::string Reason(const std::string& what, const std::string& path, int err) {
  return what + " \"" + path + "\": " + std::strerror(err);
}

// The whole file, refused when it is larger than limit.
bool ReadSmallFile(const std::string& path, size_t limit, std::string& data, std::string& error) {
  // O_NOFOLLOW makes the open fail when the last component of path is a symbolic link, so a link
  // in the folder is not followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  data.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried rather than reported as an error.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    data.append(buffer, static_cast<size_t>(got));
    // The check runs after each append, so up to limit plus one buffer is held before the refusal;
    // a file of exactly limit bytes passes.
    if (data.size() > limit) {
      ::close(fd);
      error = "the file is too large";
      return false;
    }
  }
  ::close(fd);
  return true;
}

// Creates the folder and its missing parents, each readable by the user alone.
bool CreatePrivateFolder(const std::string& folder, std::string& error) {
  std::string path;
  size_t at = 0;
  while (at != std::string::npos) {
    // Starting the search at at + 1 skips a leading slash. For "/home/u/h" the loop makes "/home",
    // then "/home/u", then, with next at npos, the whole folder, which also ends the loop.
    const size_t next = folder.find('/', at + 1);
    path = folder.substr(0, next);
    at = next;
    if (path.empty()) continue;
    // EEXIST lets existing parents pass, and their modes are left as found. It also lets through a
    // name that exists as a file, which the stat below catches.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      error = Reason("Cannot create the folder", path, errno);
      return false;
    }
  }
  struct stat st {};
  // stat follows links, so a final component that is a link to a folder is accepted.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = Reason("Cannot create the folder", folder, ENOTDIR);
    return false;
  }
  return true;
}

bool RemoveFile(const std::string& path, std::string& error) {
  // A file already gone counts as removed, so removing it twice is not an error.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  error = Reason("Cannot remove", path, errno);
  return false;
}

// What the folder holds, file by file.
struct FolderContents {
  std::vector<ScanHistoryEntry> entries;  // complete pairs
  // Files that belong to no complete pair, with their age in seconds and size.
  struct Leftover {
    std::string path;
    // Seconds since the file was last modified, taken as now minus mtime; it is negative when the
    // file's time lies ahead of the clock.
    time_t age = 0;
    uint64_t bytes = 0;
    // Set only for an entry whose snapshot is absent. Prune removes these at once, whatever their
    // age.
    bool entry_without_snapshot = false;
  };
  std::vector<Leftover> leftovers;
};

bool ReadFolder(const std::string& folder, FolderContents& contents, std::string& error) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // A folder that does not exist yet is an empty history, not an error.
    if (errno == ENOENT) return true;
    error = Reason("Cannot read the scan history folder", folder, errno);
    return false;
  }
  struct File {
    uint64_t bytes;
    time_t mtime;
  };
  std::map<std::string, File> snapshots, entries, temporaries;
  const time_t now = ::time(nullptr);
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Together with the S_ISREG test this skips links, folders, special files and names that
    // vanished after readdir.
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    const File file{static_cast<uint64_t>(st.st_size), st.st_mtime};
    std::string_view stem = name;
    if (name[0] == '.' && name.find(".quarvel-") != std::string::npos) {
      // An output's temporary file: ".<id>.qvsnap.quarvel-xxxxxxxx".
      const std::string_view target = std::string_view(name).substr(1, name.find(".quarvel-") - 1);
      if (EndsWith(target, kSnapshotExtension) || EndsWith(target, kEntryExtension)) {
        temporaries[name] = file;
      }
    } else if (EndsWith(name, kSnapshotExtension)) {
      stem.remove_suffix(std::strlen(kSnapshotExtension));
      // A name whose stem is not an id is ignored entirely: it is never listed and never removed.
      if (IsHistoryId(stem)) snapshots[std::string(stem)] = file;
    } else if (EndsWith(name, kEntryExtension)) {
      stem.remove_suffix(std::strlen(kEntryExtension));
      if (IsHistoryId(stem)) entries[std::string(stem)] = file;
    }
  }
  ::closedir(dir);

  auto leftover = [&](const std::string& name, const File& file, bool entry_only) {
    contents.leftovers.push_back({folder + "/" + name, now - file.mtime, file.bytes, entry_only});
  };
  // The maps walk ids in sorted order. Each matched snapshot is erased below, so whatever stays in
  // snapshots afterwards has no readable entry.
  for (const auto& [id, file] : entries) {
    auto snapshot = snapshots.find(id);
    if (snapshot == snapshots.end()) {
      leftover(id + kEntryExtension, file, true);
      continue;
    }
    std::string data, reason;
    ScanHistoryEntry entry;
    if (!ReadSmallFile(folder + "/" + id + kEntryExtension, kMaxHistoryEntryBytes, data, reason) ||
        !DecodeHistoryEntry(data, entry.info, reason)) {
      continue;  // a damaged entry: its snapshot is left over, below
    }
    entry.id = id;
    entry.snapshot_path = folder + "/" + id + kSnapshotExtension;
    entry.stored_bytes = snapshot->second.bytes + file.bytes;
    contents.entries.push_back(std::move(entry));
    snapshots.erase(snapshot);
  }
  for (const auto& [id, file] : snapshots) {
    leftover(id + kSnapshotExtension, file, false);
    // A damaged entry goes out with its snapshot and waits out the same grace period. Indexing
    // entries here inserts nothing, since count found the key.
    if (entries.count(id) != 0) leftover(id + kEntryExtension, entries[id], false);
  }
  for (const auto& [name, file] : temporaries) leftover(name, file, false);
  // Newest first; the id (the same source's hash, then its time) breaks ties.
  std::sort(contents.entries.begin(), contents.entries.end(),
            [](const ScanHistoryEntry& a, const ScanHistoryEntry& b) {
              if (a.info.scanned_at_ms != b.info.scanned_at_ms) {
                return a.info.scanned_at_ms > b.info.scanned_at_ms;
              }
              // With equal times the ids compare as plain text, in descending order.
              return a.id > b.id;
            });
  return true;
}

void SetTotals(const TMFT_RECORD& root, HistoryEntryInfo& info) {
  info.size = root.SubFoldersTotSize();
  info.allocated = root.SubFoldersTotSizeAlloc();
  // Negative counts are clamped to 0 before the unsigned cast, so they never turn into huge
  // totals.
  info.files = static_cast<uint64_t>(std::max(root.SubFoldersNumFiles(), 0));
  info.folders = static_cast<uint64_t>(std::max(root.SubFoldersNumDirs(), 0));
}

}  // namespace

bool HistoryInfoOf(const TNTFS_FILES& files, const std::string& snapshot_path,
                   HistoryEntryInfo& info, std::string& error) {
  info.has_gaps =
      !files.Gaps.Empty() || (files.MFTRoot != nullptr && files.MFTRoot->TotalsIncomplete());
  // One filtered record anywhere is enough to take the reload path; null records in FFileList are
  // skipped.
  const bool filtered =
      std::any_of(files.FFileList.begin(), files.FFileList.end(),
                  [](const TMFT_RECORD* r) { return r != nullptr && r->Filtered; });
  if (!filtered) {
    // With no root, the totals stay as the caller set them.
    if (files.MFTRoot != nullptr) SetTotals(*files.MFTRoot, info);
    return true;
  }
  std::string data;
  // SIZE_MAX lifts ReadSmallFile's limit, so the whole snapshot is read into memory.
  if (!ReadSmallFile(snapshot_path, SIZE_MAX, data, error)) return false;
  TNTFS_FILES reloaded;
  // Part 0 is used because Record writes one source per snapshot. The root lookup and ancestor
  // marking come before CalculateDirSizes, whose totals SetTotals then reads from the reloaded
  // root.
  if (!DecodeSnapshotSource(data, 0, reloaded, error)) return false;
  reloaded.MFTRoot = reloaded.FindRootRecord();
  reloaded.Marks.MarkAncestors(reloaded.FDirList);
  reloaded.CalculateDirSizes(true, reloaded.WasCSVFile, reloaded.CSVHasFilesFlag, false, true);
  if (reloaded.MFTRoot != nullptr) SetTotals(*reloaded.MFTRoot, info);
  return true;
}

std::string ScanHistory::DefaultFolder() {
  return XdgDataHome() + "/quarvel/history";
}

std::string ScanHistory::PathOf(const std::string& id, const char* extension) const {
  return folder_ + "/" + id + extension;
}

bool ScanHistory::List(std::vector<ScanHistoryEntry>& entries, std::string& error) const {
  FolderContents contents;
  if (!ReadFolder(folder_, contents, error)) return false;
  entries = std::move(contents.entries);
  return true;
}

bool ScanHistory::Record(const SnapshotSource& source, const std::string& display,
                         int64_t scanned_at_ms, const ScanHistoryLimits& limits,
                         HistoryRecordOutcome& outcome, std::string& error) {
  outcome = {};
  // With recording off or no records, this returns true with an empty outcome and creates nothing,
  // not even the folder.
  if (limits.scans_per_source == 0 || source.files == nullptr) return true;
  if (!CreatePrivateFolder(folder_, error)) return false;
  // A free id: the counter separates scans of one source within the same millisecond.
  char prefix[64];
  // A time before 1970 is written as 0. The prefix is at most 16 + 1 + 19 + 1 characters, which
  // fits the buffer.
  std::snprintf(prefix, sizeof prefix, "%016llx-%lld-",
                static_cast<unsigned long long>(HashOf(source.disk.itempath)),
                static_cast<long long>(std::max<int64_t>(scanned_at_ms, 0)));
  // Counters 0, 1, 2 and so on are tried until neither file exists under the id. lstat counts any
  // file with that name, a link included, as taken.
  for (unsigned n = 0; outcome.id.empty(); ++n) {
    const std::string id = prefix + std::to_string(n);
    struct stat st {};
    if (::lstat(PathOf(id, kSnapshotExtension).c_str(), &st) != 0 &&
        ::lstat(PathOf(id, kEntryExtension).c_str(), &st) != 0) {
      outcome.id = id;
    }
  }
  const std::string snapshot_path = PathOf(outcome.id, kSnapshotExtension);
  // The snapshot is written first. Every failure before the entry is committed removes the
  // snapshot again, so a failed Record leaves no file under this id.
  if (!WriteSnapshot({source}, snapshot_path, error)) return false;
  std::string reason;
  struct stat st {};
  // The size on disk is what the limit check below and stored_bytes count.
  if (::stat(snapshot_path.c_str(), &st) != 0) {
    error = Reason("Cannot read", snapshot_path, errno);
    RemoveFile(snapshot_path, reason);
    return false;
  }
  outcome.snapshot_bytes = static_cast<uint64_t>(st.st_size);
  HistoryEntryInfo info;
  info.source = source.disk.itempath;
  info.display = display;
  info.scanned_at_ms = scanned_at_ms;
  if (!HistoryInfoOf(*source.files, snapshot_path, info, error)) {
    RemoveFile(snapshot_path, reason);
    return false;
  }
  const std::string entry = EncodeHistoryEntry(info);
  // With the default limit of 1 GiB, a 1.5 GiB snapshot is dropped outright and Prune does not
  // run.
  if (outcome.snapshot_bytes + entry.size() > limits.total_bytes) {
    // Keeping it would mean removing every other scan and still being above the limit.
    outcome.too_large = true;
    outcome.id.clear();
    // too_large alone is not an error: the result depends only on whether the snapshot could be
    // removed.
    return RemoveFile(snapshot_path, error);
  }
  OutputFile file;
  if (!file.Open(PathOf(outcome.id, kEntryExtension)) || !file.Write(entry.data(), entry.size()) ||
      !file.Commit()) {
    error = file.Error();
    RemoveFile(snapshot_path, reason);
    return false;
  }
  outcome.written = true;
  // The new id is passed as keep, so the scan just written survives even when it alone pushes the
  // total over the limit.
  return Prune(limits, outcome.id, outcome.removed, error);
}

bool ScanHistory::Prune(const ScanHistoryLimits& limits, const std::string& keep,
                        std::vector<std::string>& removed, std::string& error) {
  FolderContents contents;
  if (!ReadFolder(folder_, contents, error)) return false;
  std::vector<std::string> failures;
  uint64_t total = 0;
  // A leftover that is still inside the grace period, or whose removal failed, counts toward the
  // total. Only a failed removal leaves a reason behind.
  for (const FolderContents::Leftover& file : contents.leftovers) {
    std::string reason;
    if ((file.entry_without_snapshot || file.age > kLeftoverGraceSeconds) &&
        RemoveFile(file.path, reason)) {
      continue;
    }
    if (!reason.empty()) failures.push_back(reason);
    total += file.bytes;
  }
  std::vector<const ScanHistoryEntry*> kept;
  std::map<std::string, uint32_t> per_source;
  // Delete overwrites error when it fails; that text is copied into failures, and the final
  // message is rebuilt from them below.
  auto remove = [&](const ScanHistoryEntry& entry) {
    if (Delete(entry.id, error)) {
      removed.push_back(entry.id);
      return true;
    }
    failures.push_back(error);
    return false;
  };
  // Newest first: each source's first scans_per_source stay.
  for (const ScanHistoryEntry& entry : contents.entries) {
    // Entries come newest first, so count is the scan's rank within its source. With a limit of
    // 10, the eleventh newest gets 11 and is removed. A scan that is kept, or whose removal
    // failed, still counts toward the total.
    const uint32_t count = ++per_source[entry.info.source];
    if (limits.scans_per_source != 0 && count > limits.scans_per_source && entry.id != keep &&
        remove(entry)) {
      continue;
    }
    kept.push_back(&entry);
    total += entry.stored_bytes;
  }
  // Walking kept backwards removes the oldest scans across all sources until the total fits. For
  // example, with 1.2 GiB stored against a 1 GiB limit, removing a 300 MiB oldest scan stops the
  // walk. A failed removal leaves its bytes counted, and the walk moves on.
  for (auto it = kept.rbegin(); it != kept.rend() && total > limits.total_bytes; ++it) {
    if ((*it)->id != keep && remove(**it)) total -= (*it)->stored_bytes;
  }
  if (failures.empty()) {
    // error is cleared on both paths because the Delete calls may have written into it.
    error.clear();
    return true;
  }
  error.clear();
  for (const std::string& failure : failures) error += (error.empty() ? "" : "; ") + failure;
  return false;
}

bool ScanHistory::Delete(const std::string& id, std::string& error) {
  // The id comes from the caller, so its shape is checked before PathOf builds paths from it.
  if (!IsHistoryId(id)) {
    error = "\"" + id + "\" is not a stored scan";
    return false;
  }
  const std::string entry = PathOf(id, kEntryExtension);
  const std::string snapshot = PathOf(id, kSnapshotExtension);
  struct stat st {};
  // This fails only when neither file exists; half of a pair is still removed.
  if (::lstat(entry.c_str(), &st) != 0 && ::lstat(snapshot.c_str(), &st) != 0) {
    error = Reason("Cannot remove", snapshot, ENOENT);
    return false;
  }
  // If removing the entry fails, the && stops there: the snapshot stays and error names the entry.
  return RemoveFile(entry, error) && RemoveFile(snapshot, error);
}

}  // namespace quarvel
