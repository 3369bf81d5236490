// Directory walk of a folder or a non-NTFS file system (FSlowMode sources that are not
// file lists).
//
// Two threads list folders: the processing thread and one helper. A folder is opened relative
// to its parent's descriptor, listed with getdents64, and every entry is examined with statx
// relative to the folder's descriptor (no path strings per file). A listed folder's entries are
// sorted by their name bytes and become records at once; the subfolders to enter become new
// tasks on a shared stack. Record numbers, the order of FFileList and FDirList and the choice of
// which hard-link name counts its allocation are fixed afterwards by one depth-first pass over
// the finished tree in that sorted order, so the result never depends on which thread listed
// what or when.
//
// What an entry becomes:
//   - allocation = st_blocks x 512; symbolic links are files (never followed); special files
//     (devices, FIFOs, sockets) are files of their reported size;
//   - a file with several names (st_nlink > 1) counts its allocation under the first name in
//     record-number order; its further names get DoNotCountFlag (size counted, allocation not);
//     every name of such a file gets its device, inode and link count in Links (hard_links.h);
//   - folders carry no size of their own (FileSize and AllocSize 0), as on NTFS, so folder
//     totals consist of the files below them;
//   - dates are UTC TDateTime values: ModifiedDate = mtime, LastAccessDate = atime,
//     CreatedDate = birth time where the file system reports one, else 0.
//   - DOSAttrib: EntryAttributes (entry_attributes.h).
//
// Not entered: symbolic links, folders on pseudo file systems (proc, sysfs, devtmpfs, cgroup,
// ... found by the mount table and by the statfs magic number at every mount boundary),
// folders excluded by the exclude filter, a folder that is one of its own ancestors (a bind
// mount of an ancestor), and, unless FCrossFileSystems is set, mount points: the walk stays on
// the file system of its root as a drive scan stays on its volume, and a mount point is listed
// as an empty folder with FILE_ATTRIBUTE_REPARSE_POINT, like a volume junction. A folder that
// cannot be opened or listed contributes no entries and is counted in Gaps with its path and
// the reason; an entry that vanishes between listing and statx is skipped.
//
// Marks (scan_marks.h): a folder that cannot be opened or listed, or whose entries cannot be
// examined (read without search permission), is marked unread with the reason, and so is each
// subfolder known only by its name from such a listing. After a cancel, every folder that was
// waiting to be listed, and one whose listing the cancel cut short, is marked unreached. A
// folder's own marks are noted in its task while the walk runs and put on its record when the
// walk is over: its record belongs to the listing of its parent, which may be in a preview
// already, and records whose listing is over never change while the walk runs.
//
// Previews (scan_preview.h): when one is asked for, the reporting thread builds it between two
// folders from the tasks finished so far, which it takes under the walk's lock.

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/model/file_list_names.h"
#include "core/model/ntfs_files.h"
#include "core/model/scan_preview.h"
#include "core/platform/date_time.h"
#include "core/platform/debug_log.h"
#include "core/platform/fs_names.h"
#include "core/platform/mounts.h"
#include "core/platform/text.h"
#include "core/walk/entry_attributes.h"

namespace quarvel {

namespace {

constexpr size_t kListingBufferBytes = 64 * 1024;
// Folders kept open so that their subfolders can be opened relative to them. Beyond this many
// (very deep trees), subfolders are opened by their full path instead.
constexpr int kMaxHeldFolders = 256;
constexpr uint64_t kMountRootAttribute = 0x2000;  // STATX_ATTR_MOUNT_ROOT (Linux 5.8)
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE |
                                STATX_BLOCKS | STATX_ATIME | STATX_MTIME | STATX_BTIME;
constexpr int kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;

// Magic numbers of file systems that hold no files of their own. devtmpfs shares tmpfs's
// number and is recognised through the mount table instead.
constexpr uint64_t kPseudoMagic[] = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,        CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,    TRACEFS_MAGIC,      SECURITYFS_MAGIC,   PSTOREFS_MAGIC,
    BPF_FS_MAGIC,     0x62656570,  // configfs
    0x65735543,                    // fusectl
    0x19800202,                    // mqueue
    HUGETLBFS_MAGIC,  DEVPTS_SUPER_MAGIC, AUTOFS_SUPER_MAGIC, BINFMTFS_MAGIC,
    NSFS_MAGIC,       EFIVARFS_MAGIC,     SELINUX_MAGIC};

uint64_t DeviceOf(const struct statx& stx) {
  return (static_cast<uint64_t>(stx.stx_dev_major) << 32) | stx.stx_dev_minor;
}

TDateTime ToDateTime(const struct statx_timestamp& t) {
  return DateTimeFromUnix(t.tv_sec, t.tv_nsec);
}

// True when a folder entry is the root of another mount. Kernels that report the mount-root
// attribute answer exactly (bind mounts included, btrfs subvolumes excluded); older ones are
// asked whether the device differs from the parent folder's.
bool IsMountPoint(const struct statx& stx, uint64_t parent_device) {
  if (stx.stx_attributes_mask & kMountRootAttribute) {
    return (stx.stx_attributes & kMountRootAttribute) != 0;
  }
  return DeviceOf(stx) != parent_device;
}

bool IsPseudoMagic(int fd) {
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return false;
  for (uint64_t magic : kPseudoMagic) {
    if (static_cast<uint64_t>(fs.f_type) == magic) return true;
  }
  return false;
}

// Devices of the pseudo file systems currently mounted, from the mount table alone (no call
// touches the mounts themselves, so a hung network or FUSE mount cannot stall the walk).
std::unordered_set<uint64_t> PseudoDevices() {
  std::unordered_set<uint64_t> devices;
  for (const MountEntry& mount : ReadMounts()) {
    if (IsPseudoFileSystem(mount.fs_type)) {
      devices.insert((static_cast<uint64_t>(mount.dev_major) << 32) | mount.dev_minor);
    }
  }
  return devices;
}

// Absolute form of the folder to scan, without "." and ".." components and without a
// trailing slash (the root "/" keeps its one slash). Symbolic links are not resolved, so the
// root is named as the user gave it.
std::string NormalizeRootFolder(const std::string& folder) {
  std::filesystem::path path(folder.empty() ? std::string(".") : folder);
  std::error_code error;
  if (path.is_relative()) path = std::filesystem::current_path(error) / path;
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Fills the size, date and attribute fields of a record from its statx result.
void FillFromStat(TMFT_RECORD& record, const struct statx& stx, std::string_view name) {
  bool folder = S_ISDIR(stx.stx_mode);
  uint64_t alloc = (stx.stx_mask & STATX_BLOCKS) ? stx.stx_blocks * 512 : 0;
  record.FileRecFlags = folder ? kRecordIsDirectory : 0;
  record.FileSize = folder ? 0 : stx.stx_size;
  record.AllocSize = folder ? 0 : alloc;
  if (stx.stx_mask & STATX_MTIME) record.ModifiedDate = ToDateTime(stx.stx_mtime);
  if (stx.stx_mask & STATX_ATIME) record.LastAccessDate = ToDateTime(stx.stx_atime);
  if (stx.stx_mask & STATX_BTIME) record.CreatedDate = ToDateTime(stx.stx_btime);
  record.DOSAttrib = EntryAttributes(stx, name, alloc);
}

// An open folder shared by the tasks of its subfolders until each has opened itself.
struct HeldFolder {
  HeldFolder(int fd_in, std::atomic<int>& count_in) : fd(fd_in), count(count_in) {
    count.fetch_add(1, std::memory_order_relaxed);
  }
  ~HeldFolder() {
    ::close(fd);
    count.fetch_sub(1, std::memory_order_relaxed);
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  int fd;
  std::atomic<int>& count;
};

struct HardLinkName {
  uint32_t child;  // position in the folder's children
  uint64_t device;
  uint64_t inode;
  uint32_t links;  // st_nlink
};

// One folder to list. Tasks live until the walk ends; the numbering pass walks them.
struct FolderTask {
  FolderTask* parent = nullptr;
  PMFT_RECORD record = nullptr;
  std::string name;                           // name bytes; the root task holds the absolute path
  std::shared_ptr<HeldFolder> parent_folder;  // released once this folder is open
  uint64_t device = 0;
  uint64_t inode = 0;
  double share = 0;
  std::vector<PMFT_RECORD> children;     // kept entries, sorted by name bytes
  std::vector<FolderTask*> subfolders;   // entered subfolders, in the same order
  std::vector<HardLinkName> hard_links;  // children with further names elsewhere
  // Its files, summed for the previews by the thread that listed it (only when they may be
  // asked for).
  PreviewTracker::FilesSummary files_summary;
  // How its listing ended, put on its record when the walk is over.
  int unread_error = 0;    // errno of a folder that could not be (wholly) read
  bool cut_short = false;  // a cancel stopped its listing or came before it
};

// Per-thread scratch space for listing one folder (reused from folder to folder).
struct ListingScratch {
  struct Entry {
    uint32_t name_offset;
    uint32_t name_length;
    uint32_t name16_offset;
    uint32_t name16_length;
    struct statx stx;
    bool stat_ok;
    int stat_error;  // errno of the failed statx
    uint8_t d_type;
  };
  std::vector<char> buffer = std::vector<char>(kListingBufferBytes);
  std::string names;
  std::u16string names16;
  std::vector<Entry> entries;
  std::vector<uint32_t> order;
  std::vector<TMFT_RECORD> kept;
  std::vector<uint32_t> kept_entry;
};

class DirectoryWalker {
 public:
  DirectoryWalker(TNTFS_FILES& files, const TRecordPredicate& exclude)
      : files_(files), exclude_(exclude), pseudo_devices_(PseudoDevices()) {}

  // Walks the folder root_path below the (already listed) root record. False when the root
  // folder itself cannot be opened; error_text then says why.
  bool Run(PMFT_RECORD root, const std::string& root_path, std::string& error_text);
  int64_t Files() const { return files_count_.load(); }
  int64_t Folders() const { return folders_count_.load(); }
  // Share of the walk done, 0..99: 100 is only reported for a walk that ended.
  int Percent() const;

 private:
  void WorkerLoop(bool reporter);
  FolderTask* PopTask(bool reporter);
  void FinishTask(FolderTask* task, std::vector<FolderTask*>& subtasks);
  // Builds and hands over a preview when one is due (the reporting thread only).
  void PublishPreviewIfDue();
  void TrackFinished(const FolderTask& task);
  // Puts the marks noted in the tasks on their records (after the walk).
  void MarkTasks();
  void ListFolder(FolderTask& task, ListingScratch& scratch);
  int OpenFolder(FolderTask& task);
  // Lists the folder into scratch; error is 0, or why the listing or an entry's statx failed
  // (the entries read so far are kept). False when a cancel stopped the listing early.
  bool ReadEntries(int fd, ListingScratch& scratch, int& error);
  std::string PathOf(const FolderTask& task) const;
  // Counts the folder in Gaps and notes it unread.
  void CountUnreadable(FolderTask& task, int error);
  void BuildRecords(FolderTask& task, ListingScratch& scratch);
  bool IsAncestor(const FolderTask& task, uint64_t device, uint64_t inode) const;
  void AddProgress(double share);
  void ReportProgress(bool force);
  void NumberRecords(FolderTask& root);
  void NumberChildren(FolderTask& task, uint64_t& next,
                      std::unordered_map<uint64_t, std::unordered_set<uint64_t>>& seen_links);

  TNTFS_FILES& files_;
  const TRecordPredicate& exclude_;
  std::unordered_set<uint64_t> pseudo_devices_;

  std::mutex mutex_;  // guards stack_, tasks_, pending_
  std::condition_variable wake_;
  std::vector<FolderTask*> stack_;
  std::deque<FolderTask> tasks_;
  int64_t pending_ = 0;  // tasks pushed and not finished
  std::mutex arena_mutex_;
  std::atomic<int> held_folders_{0};
  std::atomic<int64_t> files_count_{0};
  std::atomic<int64_t> folders_count_{0};
  std::atomic<double> progress_{0.0};
  int last_percent_ = -1;
  int64_t last_files_ = -1;
  int64_t last_folders_ = -1;
  std::exception_ptr failure_;
  // Tasks finished since the last preview (guarded by mutex_), and what the previews were
  // built from so far (the reporting thread's own); only while previews may be asked for.
  std::vector<FolderTask*> finished_;
  std::unique_ptr<PreviewTracker> tracker_;
  ExtensionTally* tallies_[2] = {};  // the reporting thread's, the helper's
};

bool DirectoryWalker::Run(PMFT_RECORD root, const std::string& root_path, std::string& error_text) {
  struct statx stx {};
  int fd = ::open(root_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, kStatxMask, &stx) != 0) {
    error_text = "Cannot open folder " + root_path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  // The root's own dates; its name stays the folder path.
  FillFromStat(*root, stx, std::string_view());
  root->FileRecFlags = kRecordIsDirectory;
  root->DOSAttrib = FILE_ATTRIBUTE_DIRECTORY | (root->DOSAttrib & FILE_ATTRIBUTE_READONLY);
  ::close(fd);

  FolderTask& root_task = tasks_.emplace_back();
  root_task.record = root;
  root_task.name = root_path;
  root_task.device = DeviceOf(stx);
  root_task.inode = stx.stx_ino;
  root_task.share = 1.0;
  if (files_.FPreviewPort != nullptr) {
    tracker_ = std::make_unique<PreviewTracker>(files_, root);
    tallies_[0] = &tracker_->NewTally();
    tallies_[1] = &tracker_->NewTally();
  }
  if (pseudo_devices_.count(root_task.device) == 0) {
    stack_.push_back(&root_task);
    pending_ = 1;
  }

  std::thread helper;
  try {
    helper = std::thread([this] { WorkerLoop(false); });
  } catch (const std::system_error&) {
    // No second thread: the processing thread lists everything itself.
  }
  WorkerLoop(true);
  if (helper.joinable()) helper.join();
  MarkTasks();
  if (failure_) std::rethrow_exception(failure_);
  NumberRecords(root_task);
  return true;
}

void DirectoryWalker::MarkTasks() {
  for (FolderTask& task : tasks_) {
    if (task.unread_error != 0)
      files_.Marks.MarkUnread(*task.record, std::strerror(task.unread_error));
    if (task.cut_short) files_.Marks.MarkUnreached(*task.record);
  }
}

void DirectoryWalker::WorkerLoop(bool reporter) {
  ListingScratch scratch;
  for (;;) {
    FolderTask* task = PopTask(reporter);
    if (task == nullptr) return;
    std::vector<FolderTask*> subtasks;
    try {
      if (!files_.Cancelled()) {
        ListFolder(*task, scratch);
        subtasks = task->subfolders;
        if (tracker_ != nullptr) {
          task->files_summary =
              PreviewTracker::Summarize(task->children, *tallies_[reporter ? 0 : 1]);
        }
      } else {
        task->cut_short = true;
      }
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      files_.CancelProcess();
    }
    FinishTask(task, subtasks);
    if (files_.OnFolderListed) files_.OnFolderListed();
    if (reporter) {
      ReportProgress(false);
      PublishPreviewIfDue();
    }
  }
}

FolderTask* DirectoryWalker::PopTask(bool reporter) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!stack_.empty()) {
      FolderTask* task = stack_.back();
      stack_.pop_back();
      return task;
    }
    if (pending_ == 0) return nullptr;
    if (reporter) {
      // The reporting thread wakes now and then to pass on the helper's progress.
      wake_.wait_for(lock, std::chrono::milliseconds(100));
      lock.unlock();
      ReportProgress(false);
      PublishPreviewIfDue();
      lock.lock();
    } else {
      wake_.wait(lock);
    }
  }
}

void DirectoryWalker::FinishTask(FolderTask* task, std::vector<FolderTask*>& subtasks) {
  std::lock_guard lock(mutex_);
  if (tracker_ != nullptr) finished_.push_back(task);
  // Pushed last to first, so the first subfolder is listed next (depth first, in name order).
  for (auto it = subtasks.rbegin(); it != subtasks.rend(); ++it) stack_.push_back(*it);
  pending_ += static_cast<int64_t>(subtasks.size()) - 1;
  if (!subtasks.empty() || pending_ == 0) wake_.notify_all();
}

std::string DirectoryWalker::PathOf(const FolderTask& task) const {
  std::vector<const FolderTask*> chain;
  for (const FolderTask* t = &task; t != nullptr; t = t->parent) chain.push_back(t);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path += (*it)->name;
  }
  return path;
}

void DirectoryWalker::CountUnreadable(FolderTask& task, int error) {
  files_.Gaps.Add(TGapKind::kUnreadableFolder, PathOf(task) + ": " + std::strerror(error));
  task.unread_error = error;
}

void DirectoryWalker::PublishPreviewIfDue() {
  if (tracker_ == nullptr || !tracker_->Asked()) return;
  std::vector<FolderTask*> finished;
  {
    // Whatever a worker wrote into a task happened before it finished the task under this
    // lock: what is taken here is complete and stays as it is until the walk ends.
    std::lock_guard lock(mutex_);
    if (!tracker_->Due(static_cast<int64_t>(finished_.size()))) return;
    finished.swap(finished_);
  }
  for (const FolderTask* task : finished) TrackFinished(*task);
  tracker_->Publish();
}

void DirectoryWalker::TrackFinished(const FolderTask& task) {
  std::vector<PMFT_RECORD> entered;
  entered.reserve(task.subfolders.size());
  for (const FolderTask* sub : task.subfolders) entered.push_back(sub->record);
  std::vector<PreviewLink> links;
  links.reserve(task.hard_links.size());
  for (const HardLinkName& link : task.hard_links) {
    links.push_back({link.child, link.device, link.inode});
  }
  ListingOutcome outcome = ListingOutcome::kListed;
  std::string_view reason;
  if (task.unread_error != 0) {
    outcome = ListingOutcome::kUnread;
    reason = std::strerror(task.unread_error);
  } else if (task.cut_short) {
    outcome = ListingOutcome::kCutShort;
  }
  tracker_->FolderListed(*task.record, task.children, entered, task.files_summary, outcome, reason,
                         links);
}

int DirectoryWalker::OpenFolder(FolderTask& task) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  if (task.parent == nullptr) return ::open(task.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::shared_ptr<HeldFolder> parent = std::move(task.parent_folder);
  if (parent) return ::openat(parent->fd, task.name.c_str(), kFlags);
  // The parent was not kept open: open by the full path.
  return ::open(PathOf(task).c_str(), kFlags);
}

bool DirectoryWalker::ReadEntries(int fd, ListingScratch& scratch, int& error) {
  scratch.names.clear();
  scratch.entries.clear();
  int stat_error = 0;  // the first reason an entry could not be examined
  for (;;) {
    long bytes = ::syscall(SYS_getdents64, fd, scratch.buffer.data(), scratch.buffer.size());
    if (bytes <= 0) {
      error = bytes < 0 ? errno : stat_error;
      return true;
    }
    for (long offset = 0; offset < bytes;) {
      const char* raw = scratch.buffer.data() + offset;
      uint16_t reclen;
      std::memcpy(&reclen, raw + 16, sizeof(reclen));
      uint8_t d_type = static_cast<uint8_t>(raw[18]);
      const char* name = raw + 19;
      offset += reclen;
      size_t length = std::strlen(name);
      if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) {
        continue;
      }
      ListingScratch::Entry entry{};
      entry.d_type = d_type;
      entry.stat_ok = statx(fd, name, kStatxFlags, kStatxMask, &entry.stx) == 0;
      entry.stat_error = entry.stat_ok ? 0 : errno;
      if (entry.stat_error == ENOENT) continue;  // vanished since the listing
      if (entry.stat_error != 0 && stat_error == 0) stat_error = entry.stat_error;
      entry.name_offset = static_cast<uint32_t>(scratch.names.size());
      entry.name_length = static_cast<uint32_t>(length);
      scratch.names.append(name, length);
      scratch.entries.push_back(entry);
    }
    if (files_.Cancelled()) {
      // Cut short, unless the listing had come to its end already: the next read says.
      long more = ::syscall(SYS_getdents64, fd, scratch.buffer.data(), scratch.buffer.size());
      error = more < 0 ? errno : stat_error;
      return more == 0;
    }
  }
}

bool DirectoryWalker::IsAncestor(const FolderTask& task, uint64_t device, uint64_t inode) const {
  for (const FolderTask* t = &task; t != nullptr; t = t->parent) {
    if (t->device == device && t->inode == inode) return true;
  }
  return false;
}

void DirectoryWalker::ListFolder(FolderTask& task, ListingScratch& scratch) {
  int fd = OpenFolder(task);
  if (fd < 0) {
    CountUnreadable(task, errno);
    AddProgress(task.share);
    return;
  }
  bool crossed_mount = task.parent == nullptr || task.device != task.parent->device;
  if (crossed_mount && IsPseudoMagic(fd)) {
    ::close(fd);
    AddProgress(task.share);
    return;
  }
  int read_error = 0;
  const bool listed = ReadEntries(fd, scratch, read_error);
  if (read_error != 0) CountUnreadable(task, read_error);
  if (!listed) task.cut_short = true;
  BuildRecords(task, scratch);

  if (task.subfolders.empty()) {
    ::close(fd);
    AddProgress(task.share);
    return;
  }
  std::shared_ptr<HeldFolder> held;
  if (held_folders_.load(std::memory_order_relaxed) < kMaxHeldFolders) {
    held = std::make_shared<HeldFolder>(fd, held_folders_);
  } else {
    ::close(fd);
  }
  double share = task.share / static_cast<double>(task.subfolders.size());
  for (FolderTask* sub : task.subfolders) {
    sub->share = share;
    sub->parent_folder = held;
  }
}

void DirectoryWalker::BuildRecords(FolderTask& task, ListingScratch& scratch) {
  auto name_of = [&](const ListingScratch::Entry& e) {
    return std::string_view(scratch.names.data() + e.name_offset, e.name_length);
  };
  scratch.order.resize(scratch.entries.size());
  for (uint32_t i = 0; i < scratch.order.size(); ++i) scratch.order[i] = i;
  std::sort(scratch.order.begin(), scratch.order.end(), [&](uint32_t a, uint32_t b) {
    return name_of(scratch.entries[a]) < name_of(scratch.entries[b]);
  });

  scratch.names16.clear();
  for (ListingScratch::Entry& e : scratch.entries) {
    e.name16_offset = static_cast<uint32_t>(scratch.names16.size());
    AppendFileNameUtf16(name_of(e), scratch.names16);
    e.name16_length = static_cast<uint32_t>(scratch.names16.size()) - e.name16_offset;
  }

  // Records are built on the stack first, so excluded entries cost no storage.
  scratch.kept.clear();
  scratch.kept_entry.clear();
  for (uint32_t index : scratch.order) {
    ListingScratch::Entry& e = scratch.entries[index];
    TMFT_RECORD record{};
    if (e.stat_ok) {
      FillFromStat(record, e.stx, name_of(e));
    } else {
      // Known by name only (a folder without search permission): type from the listing.
      e.stat_ok = false;
      bool folder = e.d_type == DT_DIR;
      record.FileRecFlags = folder ? kRecordIsDirectory : 0;
      record.DOSAttrib = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
      if (name_of(e)[0] == '.') record.DOSAttrib |= FILE_ATTRIBUTE_HIDDEN;
    }
    record.ParentMFTRec = task.record;
    record.SetName({scratch.names16.data() + e.name16_offset, e.name16_length});
    if (exclude_ && exclude_(&record)) continue;
    scratch.kept.push_back(record);
    scratch.kept_entry.push_back(index);
  }

  task.children.resize(scratch.kept.size());
  {
    std::lock_guard lock(arena_mutex_);
    for (size_t i = 0; i < scratch.kept.size(); ++i) {
      PMFT_RECORD record = files_.NewRecord();
      *record = scratch.kept[i];
      files_.SetRecordName(*record, record->Name());
      task.children[i] = record;
    }
  }

  int64_t folders = 0;
  std::vector<FolderTask*> subfolders;
  for (size_t i = 0; i < task.children.size(); ++i) {
    PMFT_RECORD record = task.children[i];
    const ListingScratch::Entry& e = scratch.entries[scratch.kept_entry[i]];
    if (!record->IsDirectory()) {
      if (e.stat_ok && e.stx.stx_nlink > 1) {
        task.hard_links.push_back(
            {static_cast<uint32_t>(i), DeviceOf(e.stx), e.stx.stx_ino, e.stx.stx_nlink});
      }
      continue;
    }
    ++folders;
    if (!e.stat_ok) {
      // Known by name only: nothing below it can be reached through this listing.
      const char* reason = std::strerror(e.stat_error);
      std::string path = PathOf(task);
      if (path.back() != '/') path.push_back('/');
      files_.Gaps.Add(TGapKind::kUnreadableFolder, path.append(name_of(e)) + ": " + reason);
      files_.Marks.MarkUnread(*record, reason);
      continue;
    }
    uint64_t device = DeviceOf(e.stx);
    if (device != task.device && pseudo_devices_.count(device) != 0) continue;
    if (IsAncestor(task, device, e.stx.stx_ino)) continue;
    if (!files_.FCrossFileSystems && IsMountPoint(e.stx, task.device)) {
      record->DOSAttrib |= FILE_ATTRIBUTE_REPARSE_POINT;
      continue;
    }
    FolderTask sub;
    sub.parent = &task;
    sub.record = record;
    sub.name.assign(name_of(e));
    sub.device = device;
    sub.inode = e.stx.stx_ino;
    subfolders.push_back(nullptr);
    {
      std::lock_guard lock(mutex_);
      subfolders.back() = &tasks_.emplace_back(std::move(sub));
    }
  }
  task.subfolders = std::move(subfolders);
  folders_count_.fetch_add(folders, std::memory_order_relaxed);
  files_count_.fetch_add(static_cast<int64_t>(task.children.size()) - folders,
                         std::memory_order_relaxed);
}

void DirectoryWalker::AddProgress(double share) {
  progress_.fetch_add(share, std::memory_order_relaxed);
}

int DirectoryWalker::Percent() const {
  return std::min(99, static_cast<int>(progress_.load(std::memory_order_relaxed) * 100));
}

void DirectoryWalker::ReportProgress(bool force) {
  if (!files_.OnProgress) return;
  // 100 % is reserved for the end of the walk.
  int percent = Percent();
  int64_t files = files_count_.load(std::memory_order_relaxed);
  int64_t folders = folders_count_.load(std::memory_order_relaxed);
  if (!force && percent == last_percent_ && files == last_files_ && folders == last_folders_) {
    return;
  }
  last_percent_ = percent;
  last_files_ = files;
  last_folders_ = folders;
  files_.OnProgress(files_.index, percent, files, folders);
}

void DirectoryWalker::NumberChildren(
    FolderTask& task, uint64_t& next,
    std::unordered_map<uint64_t, std::unordered_set<uint64_t>>& seen_links) {
  for (PMFT_RECORD child : task.children) {
    child->RecNo = next++;
    child->ParentRec = task.record->RecNo;
    files_.AddToFileList(child);
    if (child->IsDirectory()) files_.AddToDirList(child);
  }
  for (const HardLinkName& link : task.hard_links) {
    PMFT_RECORD child = task.children[link.child];
    if (!seen_links[link.device].insert(link.inode).second) child->DoNotCountFlag = true;
    files_.Links.Add(child, {link.device, link.inode, link.links});
  }
}

void DirectoryWalker::NumberRecords(FolderTask& root) {
  uint64_t total = static_cast<uint64_t>(Files() + Folders());
  uint64_t next = 24;
  // Every number is known in advance: size the indexes once instead of growing them.
  if (files_.FFileListIndex.size() < next + total) files_.FFileListIndex.resize(next + total, 0);
  if (files_.FDirListIndex.size() < next + total) files_.FDirListIndex.resize(next + total, 0);
  files_.FFileList.reserve(files_.FFileList.size() + total);
  files_.FDirList.reserve(files_.FDirList.size() + static_cast<size_t>(Folders()));

  std::unordered_map<uint64_t, std::unordered_set<uint64_t>> seen_links;
  std::vector<std::pair<FolderTask*, size_t>> stack;
  NumberChildren(root, next, seen_links);
  stack.emplace_back(&root, 0);
  while (!stack.empty()) {
    FolderTask* task = stack.back().first;
    size_t position = stack.back().second++;
    if (position >= task->subfolders.size()) {
      stack.pop_back();
      continue;
    }
    FolderTask* sub = task->subfolders[position];
    NumberChildren(*sub, next, seen_links);
    stack.emplace_back(sub, 0);
  }
}

}  // namespace

std::unique_ptr<TNTFS_FILES> TNTFS_FILES::CreateSlow(const std::string& root_folder) {
  auto files = std::make_unique<TNTFS_FILES>();
  files->FSlowMode = true;
  files->FSource = root_folder;
  // A file list keeps the default cluster size; a folder takes its file system's.
  struct statvfs vfs {};
  if (!IsFileListName(root_folder) && ::statvfs(root_folder.c_str(), &vfs) == 0) {
    uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    if (unit != 0 && unit <= UINT32_MAX) files->FBytesPerCluster = static_cast<uint32_t>(unit);
    files->FTotalBytes = static_cast<uint64_t>(vfs.f_blocks) * unit;
    files->FFreeBytes = static_cast<uint64_t>(vfs.f_bavail) * unit;
    if (vfs.f_bfree > vfs.f_bavail) {
      files->FReservedBytes = static_cast<uint64_t>(vfs.f_bfree - vfs.f_bavail) * unit;
    }
  }
  return files;
}

void TNTFS_FILES::DoSlowMode(const TRecordPredicate& exclude) {
  std::string root_path = NormalizeRootFolder(FSource);
  FSource = root_path;
  FRootName = FileNameToUtf16(root_path);
  PMFT_RECORD root = NewRecord();
  root->RecNo = kRootRecNo;
  root->FileRecFlags = kRecordIsDirectory;
  root->DOSAttrib = FILE_ATTRIBUTE_DIRECTORY;
  SetRecordName(*root, FRootName);
  AddToFileList(root);
  AddToDirList(root);

  DebugLog("DoSlowMode - SlowScanFolder");
  DirectoryWalker walker(*this, exclude);
  std::string error_text;
  if (!walker.Run(root, root_path, error_text)) {
    DebugLog("DoSlowMode - " + error_text);
    SetError(error_text);
  }
  // A cancelled walk did not get to the end: its last share stands.
  const int percent = Cancelled() ? walker.Percent() : 100;
  if (OnProgress) OnProgress(index, percent, walker.Files(), walker.Folders());
}

}  // namespace quarvel
