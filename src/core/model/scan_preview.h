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
// Cost: a walk publishes only when asked, no sooner after its last preview than 19 times what
// that one took, and only when the copy, estimated from the folders listed, costs at most a
// 39th of the time the walk has run: previews take about a twentieth of the walk at most. A
// fast walk of many folders publishes later than one second, or not at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

  explicit PreviewPort(Handler handler) : handler_(std::move(handler)) {}
  PreviewPort(const PreviewPort&) = delete;
  PreviewPort& operator=(const PreviewPort&) = delete;

  void Request() { requests_.fetch_add(1, std::memory_order_relaxed); }
  // How many requests were made so far: a walk publishes when this moved since its last one.
  uint64_t Requests() const { return requests_.load(std::memory_order_relaxed); }
  void Publish(int source, std::shared_ptr<const SourcePreview> preview) const {
    handler_(source, std::move(preview));
  }

 private:
  std::atomic<uint64_t> requests_{0};
  Handler handler_;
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

// Collects what a walk has listed and builds its previews. Used by one thread, the one that
// publishes; the records it is given must stay unchanged until the walk ends.
class PreviewTracker {
 public:
  // Files of a folder shown one by one; the rest stand together in one entry.
  static constexpr size_t kLargestFilesShown = 2;

  // The walk of `source` (its FPreviewPort set), from `root`.
  PreviewTracker(const TNTFS_FILES& source, const TMFT_RECORD* root);

  // Whether the walk should publish now: a request came that it has not answered, and the
  // pause after its last preview is over, and the copy fits the budget (see Cost above). One
  // atomic load when nothing was asked.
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
  // The copy of what was listed so far.
  std::shared_ptr<const SourcePreview> Build() const;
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
  };

  const TNTFS_FILES& source_;
  const TMFT_RECORD* root_;
  PreviewPort* port_;
  std::vector<Digest> digests_;
  std::unordered_map<const TMFT_RECORD*, uint32_t> digest_of_;
  std::vector<ChildFolder> child_folders_;
  // Looked up by the extension's units without making a string for every file.
  struct ExtensionHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view key) const {
      return std::hash<std::u16string_view>()(key);
    }
  };
  std::unordered_map<std::u16string, TExtTotals, ExtensionHash, std::equal_to<>> extensions_;
  std::unordered_map<uint64_t, std::unordered_set<uint64_t>> seen_links_;  // device -> inodes
  uint64_t answered_ = 0;           // the port's request count the last preview answered
  int64_t not_before_ns_ = 0;       // steady clock: no preview before this
  int64_t started_ns_ = 0;          // steady clock: when the walk began
  int64_t publish_started_ns_ = 0;  // when Due last said yes; 0 after Publish
};

}  // namespace quarvel
