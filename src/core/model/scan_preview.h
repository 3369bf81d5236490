// Previews of a running walk: what a folder or device walk has read so far, as an object of
// its own that any thread may read while the walk goes on.
//
// A walk's records are being written while it runs (children are added, totals are computed
// only at the end), so nothing but the walk may read them. When a preview was asked for, the
// walk copies, at a safe point between two folders, what it has listed into a new
// TNTFS_FILES: every folder listed so far with its totals so far, the largest files of each
// folder and one entry that stands for the rest of its files, and the extension totals so
// far. The copy is never changed after it is handed over; whoever holds it may read it.
//
// Marks in the copy (scan_marks.h): a folder the walk is still to list (or is listing) is
// marked unreached with the reason kStillReadingReason; its ancestors are marked incomplete
// with kStillBelowReason, so their totals show as lower bounds. Folders that could not be
// read keep their marks and reasons, as in a result.
//
// Folded folders: a preview copies a bounded number of records, the top levels first (breadth
// first). A listed folder beyond that bound is copied without its entries: it keeps the
// totals of everything below it (summed as the walk lists, a few additions per ancestor), and
// one entry stands for all the files in and below it. Its totals are exact, or lower bounds
// while parts below are still being read or could not be read.
//
// Cost: the listing threads sum each folder's files while their records are still in the
// cache (FilesSummary). Everything else the previews take together, the tracking of each
// folder listed (once, whatever the number of previews) and the copies, stays within a 40th
// of the walk's time so far: a walk publishes only when asked and when what is left of that
// share pays for the tracking still to do and a copy of some size; the copy is then as large
// as the rest allows. A fast walk of many folders shows fewer levels.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/i18n/translate.h"
#include "core/model/extension_totals.h"
#include "core/model/record.h"

namespace quarvel {

class TNTFS_FILES;

// Why a folder of a preview has no totals yet, and why its ancestors' are lower bounds
// (message identifiers, translated where they are shown).
inline constexpr const char* kStillReadingReason = N_("Not read yet: the scan is still running");
inline constexpr const char* kStillBelowReason = N_("parts below are still being read");
// The name of the entry that stands for the files in and below a folded folder.
inline constexpr const char* kFoldedFilesName =
    N_("%1 files in %2 folders, shown when the scan ends");

// One source's preview.
struct SourcePreview {
  std::unique_ptr<TNTFS_FILES> files;               // the copy; MFTRoot is its root
  std::map<std::u16string, TExtTotals> extensions;  // the files listed so far, by ExtensionKey
  int64_t folders_listed = 0;                       // folders whose listing the copy holds
};

// A running scan's previews: the latest of each source, in the order of the sources; nullptr
// for a source that has published none (not started yet, or a kind that publishes none).
struct ScanPreview {
  std::vector<std::shared_ptr<const SourcePreview>> sources;
};

// Where the walks of one scan learn that a preview is wanted and hand it over. Request may be
// called from any thread; the walks call Requests and Publish from their own threads.
class PreviewPort {
 public:
  using Handler = std::function<void(int source, std::shared_ptr<const SourcePreview> preview)>;
  // The previews of a walk take at most 1/share_divisor of its time so far (see Cost above);
  // 1 lets them take all of it, which a test of what they hold may want.
  static constexpr int64_t kShareDivisor = 40;

  explicit PreviewPort(Handler handler, int64_t share_divisor = kShareDivisor)
      : handler_(std::move(handler)), share_divisor_(share_divisor < 1 ? 1 : share_divisor) {}
  PreviewPort(const PreviewPort&) = delete;
  PreviewPort& operator=(const PreviewPort&) = delete;

  void Request() { requests_.fetch_add(1, std::memory_order_relaxed); }
  // How many requests were made so far: a walk publishes when this moved since its last one.
  uint64_t Requests() const { return requests_.load(std::memory_order_relaxed); }
  void Publish(int source, std::shared_ptr<const SourcePreview> preview) const {
    handler_(source, std::move(preview));
  }
  int64_t ShareDivisor() const { return share_divisor_; }

 private:
  std::atomic<uint64_t> requests_{0};
  Handler handler_;
  int64_t share_divisor_;
};

// How a folder's listing ended.
enum class ListingOutcome : uint8_t {
  kListed,    // every entry was read
  kUnread,    // the folder or its entries could not be read (the reason says why)
  kCutShort,  // a cancel stopped the listing, or came before it
};

// A child with further names elsewhere (st_nlink > 1): its allocation counts once.
struct PreviewLink {
  uint32_t child;  // position in the folder's children
  uint64_t device;
  uint64_t inode;
};

// Extension totals of the files listed so far by one listing thread. Each thread keeps its
// own, filled while the records it builds are still in the cache; a preview sums them. Each
// on cache lines of its own: two threads writing to one line would pass it back and forth at
// every file.
class alignas(64) ExtensionTally {
 public:
  void Add(std::u16string_view key, uint64_t size, uint64_t alloc);
  void AddTo(std::map<std::u16string, TExtTotals>& totals) const;

 private:
  friend class PreviewTracker;  // holds the lock over a folder's files
  // Looked up by the extension's units without making a string for every file.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view key) const {
      return std::hash<std::u16string_view>()(key);
    }
  };
  mutable std::mutex mutex_;  // taken once per folder by its thread, and by a preview
  std::unordered_map<std::u16string, TExtTotals, KeyHash, std::equal_to<>> totals_;
};

// Collects what a walk has listed and builds its previews. Used by one thread, the one that
// publishes (Summarize by any, each with its own tally); the records it is given must stay
// unchanged until the walk ends.
class PreviewTracker {
 public:
  // Files of a folder shown one by one; the rest stand together in one entry.
  static constexpr size_t kLargestFilesShown = 2;

  // A folder's files, summed by the thread that listed it while their records are still in
  // the cache: a walk of a million files would otherwise read every record a second time,
  // from memory, to track it. Every name counts its allocation here, further names too.
  struct FilesSummary {
    int32_t files = 0;
    uint64_t size = 0;
    uint64_t alloc = 0;
    TDateTime newest = 0;
    // The largest files (by allocation, then size), largest first, as positions in the
    // folder's children; every file when there are at most kLargestFilesShown + 1.
    uint32_t shown[kLargestFilesShown + 1] = {};
    uint32_t shown_count = 0;
    std::vector<uint32_t> folders;  // positions of the subfolders in the children
  };
  // Sums `children` and adds their extensions to `tally`.
  static FilesSummary Summarize(std::span<const PMFT_RECORD> children, ExtensionTally& tally);
  // Records a preview holds at most; the window lays every one of them out.
  static constexpr int64_t kMaxRecords = 32768;

  // The walk of `source` (its FPreviewPort set), from `root`.
  PreviewTracker(const TNTFS_FILES& source, const TMFT_RECORD* root);

  // Whether the walk should publish now: a request came that it has not answered, and the
  // share of the walk's time left to previews pays for the tracking still to do and a copy
  // of some size (see Cost above). One atomic load when nothing was asked.
  // `folders_pending`: folders listed that the walk is still to hand over (FolderListed)
  // before it publishes; they are copied too.
  bool Due(int64_t folders_pending = 0);
  // A request came that the last preview did not answer (one atomic load).
  bool Asked() const;
  // Builds a preview and hands it to the port.
  void Publish();

  // A folder's listing is over: `children` are its entries (files and folders), `entered`
  // the folders among them that the walk lists in turn, in the same order. `reason` says
  // why the folder could not be read (kUnread).
  void FolderListed(const TMFT_RECORD& folder, std::span<const PMFT_RECORD> children,
                    std::span<const PMFT_RECORD> entered, ListingOutcome outcome,
                    std::string_view reason = {}, std::span<const PreviewLink> links = {});
  // The same, with the files already summed (into a tally of NewTally) by the listing thread.
  void FolderListed(const TMFT_RECORD& folder, std::span<const PMFT_RECORD> children,
                    std::span<const PMFT_RECORD> entered, const FilesSummary& summary,
                    ListingOutcome outcome, std::string_view reason = {},
                    std::span<const PreviewLink> links = {});
  // A tally for one listing thread; call before the walk's threads start.
  ExtensionTally& NewTally() { return tallies_.emplace_back(); }
  // The copy of what was listed so far. Folders are expanded, breadth first, while the copy
  // stays within `max_records` records; each folder beyond that is folded, with one entry for
  // its files, so a copy holds at most twice as many.
  std::shared_ptr<const SourcePreview> Build(int64_t max_records = kMaxRecords) const;
  int64_t FoldersListed() const { return static_cast<int64_t>(digests_.size()); }

 private:
  struct ChildFolder {
    const TMFT_RECORD* record;
    bool entered;
  };
  struct ShownFile {
    const TMFT_RECORD* record;
    bool further_link;  // its allocation was counted under another name
  };
  // "No file yet" for the newest date below a folder.
  static constexpr TDateTime kNoDate = std::numeric_limits<TDateTime>::lowest();
  // What a preview needs of one listed folder.
  struct Digest {
    const TMFT_RECORD* folder = nullptr;
    ListingOutcome outcome = ListingOutcome::kListed;
    std::string reason;
    uint32_t first_folder = 0;  // into child_folders_
    uint32_t folder_count = 0;
    // The largest files (by allocation, then size), largest first; every file when there are
    // at most kLargestFilesShown + 1.
    ShownFile shown[kLargestFilesShown + 1] = {};
    uint32_t shown_count = 0;
    // All files of the folder.
    int32_t files = 0;
    uint64_t size = 0;
    uint64_t alloc = 0;
    TDateTime newest = 0;
    // What the folders listed below it hold, kept up to date as they are listed.
    int32_t parent = -1;  // digest of the folder it was listed in; -1 for the root
    int32_t files_below = 0;
    int32_t folders_below = 0;  // every folder below, listed or not
    uint64_t size_below = 0;
    uint64_t alloc_below = 0;
    TDateTime newest_below = kNoDate;  // the newest of the files below
    int64_t pending_below = 0;  // folders below the walk is still to list
    int64_t gaps_below = 0;     // folders below that could not be read, or were cut short
  };
  // Adds a newly listed folder's own totals to its ancestors'.
  void AddToAncestors(const Digest& d, int64_t entered, int64_t gaps);

  const TNTFS_FILES& source_;
  const TMFT_RECORD* root_;
  PreviewPort* port_;
  std::vector<Digest> digests_;
  std::unordered_map<const TMFT_RECORD*, uint32_t> digest_of_;
  // Folders to be listed, and the digest of the folder they were listed in.
  std::unordered_map<const TMFT_RECORD*, int32_t> parent_of_;
  std::vector<ChildFolder> child_folders_;
  std::deque<ExtensionTally> tallies_;  // the first is the tracker's own
  // Allocation counted in the tallies for names after a file's first, by extension: taken
  // off their sums.
  std::map<std::u16string, uint64_t> further_alloc_;
  std::unordered_map<uint64_t, std::unordered_set<uint64_t>> seen_links_;  // device -> inodes
  uint64_t answered_ = 0;           // the port's request count the last preview answered
  int64_t started_ns_ = 0;          // steady clock: when the walk began
  int64_t spent_ns_ = 0;            // what the previews published so far took
  int64_t publish_started_ns_ = 0;  // when Due last said yes; 0 after Publish
  int64_t copy_records_ = 0;        // the copy's size Due allowed
};

}  // namespace quarvel
