// ScanComparison: what changed between an earlier scan and the current one. Both are loaded
// trees (any kind of source: a folder walk, an NTFS volume, a file list or tree export read
// back); the comparison gives every record of the current trees, and every record of the
// earlier trees that is gone, a change, and each current folder the list of earlier items
// that are gone from it, so an export or a view can show them at their place.
//
// Matching rules:
// - Roots: the trees are matched from their roots, whatever their names, so a scan of
//   /home/ann lines up with an earlier scan of /home/ann, or of a copy of it under another
//   path. The root of a file list is the folder of its first row (the folder it was exported
//   from), not the "/" and the folders above it that the import adds to hang it on
//   (ComparisonRoot). Several roots are paired by equal full paths first; the rest pair by
//   their position (the order of the targets and of the earlier roots). A current root with
//   no partner is new as a whole; an earlier root with none is left out (UnpairedEarlier).
// - Below the roots an item matches the item of its parent's partner that has exactly the
//   same name (the file system's bytes: names that were not valid UTF-8 match their own bytes
//   only) and the same kind. Names are never folded: on Linux "Photo.JPG" and "photo.jpg" are
//   two files, and a rename that only changes case is shown as what it did to the names (one
//   removed, one new). A file in one tree and a folder of the same name in the other are a
//   removed item and a new one. Two items of one folder with the same name (a damaged list)
//   pair up in their order.
// - Items the scan does not count (filtered out, removed since the scan) take no part.
//
// Changes (each "current minus earlier", so a removed item has negative ones):
// - a file: the change of its size, of the allocation it adds to its folders (0 for a further
//   name of a hard link, DoNotCountFlag, so a file with several names counts once; when the
//   other name carries the allocation in the other scan, the two names' changes cancel in
//   their common folder), and of files (+1 new, -1 removed, else 0);
// - a folder: the sums of the changes of everything below it; a new or removed folder has its
//   totals (plus or minus);
// - the kind: kNew or kRemoved for an item on one side only, else kGrown or kShrunk by the
//   sign of the size change, kSame for none (a file whose allocation alone changed is kSame).
// Folders not read (an unreadable folder, a cancelled scan) in either scan are not compared:
// such a folder, and every current item below it, is kSame with compared == false, nothing
// below it is new or removed, and the folders above it are `partial`: their sums leave that
// part out. A new or removed folder whose own totals are lower bounds is partial too.
//
// Threads: built by one thread over trees that do not change meanwhile; read-only afterwards.
// The results refer to the records of the compared sources and stay valid as long as they do.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/ntfs_files.h"
#include "core/model/record.h"

namespace quarvel {

enum class ChangeKind : uint8_t { kSame, kNew, kRemoved, kGrown, kShrunk };

// The word written for a kind: "same", "new", "removed", "grown" or "shrunk". Scripts read
// these words, so they are never translated.
std::string_view ChangeWord(ChangeKind kind);

struct RecordChange {
  int64_t size = 0;
  int64_t allocated = 0;
  int64_t files = 0;
  // How much changed, whatever the direction: the sum of the size changes of the files at
  // and below the item, each counted positive (a folder where 5 MB grew and 5 MB shrank has
  // a size change of 0 and a churn of 10 MB). The Changes treemap sizes its tiles by it.
  uint64_t churn = 0;
  ChangeKind kind = ChangeKind::kSame;
  bool compared = true;  // false: in or below a folder one of the scans did not read
  bool partial = false;  // a folder whose sums leave out a part that was not compared
};

// The record a source's tree is compared from: the folder of a file list's first row, else
// the source's root.
const TMFT_RECORD* ComparisonRoot(const TNTFS_FILES& source);

class ScanComparison {
 public:
  // Compares the current sources with the earlier ones (their roots paired as described
  // above). Sources may be nullptr (a failed source): they take no part.
  void Compare(const std::vector<const TNTFS_FILES*>& current,
               const std::vector<const TNTFS_FILES*>& earlier);

  // The change of a record of a compared tree: any current record that is counted, and the
  // earlier records that are gone. nullptr for any other record.
  const RecordChange* Find(const TMFT_RECORD* record) const;
  // The earlier items that are gone from a current folder (the top of each removed part),
  // in the order of their names' UTF-16 units; the records below a removed folder are its Children,
  // each with its change.
  const std::vector<const TMFT_RECORD*>& RemovedFrom(const TMFT_RECORD* current_folder) const;
  // The earlier root paired with a current root, or nullptr when it is new as a whole.
  const TMFT_RECORD* EarlierRootOf(const TMFT_RECORD* current_root) const;
  // The change of the files directly in a current folder (the current ones and those gone
  // from it), as the folder tree's entry for a folder's own files shows it; not compared
  // when the folder was not.
  RecordChange OwnFilesChange(const TMFT_RECORD* current_folder) const;
  // The earlier roots that have no current partner.
  const std::vector<const TMFT_RECORD*>& UnpairedEarlier() const { return unpaired_earlier_; }

 private:
  struct SourceResults {
    const TNTFS_FILES* source = nullptr;
    std::vector<RecordChange> changes;  // by arena index
    std::vector<uint8_t> known;         // 1: the record has a change
  };

  SourceResults& ResultsFor(const TNTFS_FILES* source);
  void CompareTrees(SourceResults& current, const TMFT_RECORD* current_root, SourceResults& earlier,
                    const TMFT_RECORD* earlier_root);
  // Gives every record of a subtree present on one side its change (kNew or kRemoved);
  // returns the change of its top.
  RecordChange MarkOneSided(SourceResults& side, const TMFT_RECORD* top, ChangeKind kind);
  // Every current record of a subtree that is not compared.
  void MarkNotCompared(SourceResults& side, const TMFT_RECORD* top);
  void Set(SourceResults& side, const TMFT_RECORD* record, const RecordChange& change);
  RecordChange SumOwnFiles(const TMFT_RECORD* current_folder) const;

  std::vector<SourceResults> results_;
  std::unordered_map<const TMFT_RECORD*, std::vector<const TMFT_RECORD*>> removed_from_;
  std::unordered_map<const TMFT_RECORD*, const TMFT_RECORD*> root_pairs_;
  std::unordered_map<const TMFT_RECORD*, RecordChange> own_files_;  // by current folder
  std::vector<const TMFT_RECORD*> unpaired_earlier_;
};

}  // namespace quarvel
