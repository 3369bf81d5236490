// Finding records by their full path and marking removed items, straight on the records:
// no folder-tree node is built or sorted on the way, so a removal reported inside a folder of
// a million entries costs a lookup, not a view of that folder.
//
// Paths are full paths as GetRecordPath writes them: a scan root's record carries its whole
// root path as its name ("/home/ann", "/", "C:"), and the names below it follow, joined by
// the root's separator ("/" below Linux paths, "\" below roots named like "C:" or
// "\\server\share").
//
// Name matching: a name compares exactly first; only when no sibling has exactly that name is
// the first sibling equal after folding (CompareFoldedNames) taken. A case-sensitive file
// system may hold "A" and "a" side by side, and then the exact one must win. Root paths
// below "/" match exactly; Windows-style roots (from imported file lists) without regard to
// case. "/data" is never an ancestor of "/database".
//
// Lifetime: the records' Children lists are walked as they are. CalculateDirSizes leaves
// Deleted records out of the lists it rebuilds, so after the refresh that follows a marking a
// removed item is no longer found (and a late second notification for it changes nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/record.h"

namespace quarvel {

class TNTFS_FILES;

// Lookup indexes of long Children lists, kept between lookups: a burst of removals inside one
// huge folder (a recursive delete reports every file) would otherwise compare each name
// against every sibling. Lists shorter than kIndexFrom are searched directly.
//
// The finder keeps pointers to records: call Reset after CalculateDirSizes has rebuilt the
// Children lists and before the records are freed (a new scan, closing the results). A list
// whose storage or length changed since its index was made is indexed anew anyway.
class RecordPathFinder {
 public:
  static constexpr size_t kIndexFrom = 256;

  void Reset() { indexes_.clear(); }

  // The record of `path` below one of `roots` (nullptr entries skipped; the first root whose
  // path is a prefix at a separator boundary and holds the path wins); nullptr when absent.
  // The path of a root itself gives the root. Empty components ("a//b", a trailing
  // separator) are passed over.
  PMFT_RECORD Find(const std::vector<PMFT_RECORD>& roots, std::u16string_view path);

  // The child of `folder` named `name` by the matching rule above, or nullptr. Only children
  // that name `folder` as their parent count.
  PMFT_RECORD FindChild(const TMFT_RECORD& folder, std::u16string_view name);

 private:
  struct FolderIndex {
    const PMFT_RECORD* data = nullptr;  // the list's storage and length when indexed
    size_t size = 0;
    std::vector<std::pair<uint64_t, PMFT_RECORD>> by_hash;  // folded-name hash, sorted
  };
  const FolderIndex& IndexOf(const TMFT_RECORD& folder);

  std::unordered_map<const TMFT_RECORD*, FolderIndex> indexes_;
};

// One-off lookup without kept indexes.
PMFT_RECORD FindRecordByPath(const std::vector<PMFT_RECORD>& roots, std::u16string_view path);

// The root records (record number 5) of the loaded sources in their order; nullptr for a
// source without one.
std::vector<PMFT_RECORD> SourceRoots(const std::vector<TNTFS_FILES*>& sources);

// Marks `record` and every record below it Deleted, also below a record that was already
// marked. Each record marked now (not before) is appended once to `newly_deleted`, in
// marking order (the record first, then its subtree depth-first). Returns how many were
// marked now. Only children that name their folder as parent are followed.
size_t MarkDeletedSubtree(PMFT_RECORD record, std::vector<PMFT_RECORD>& newly_deleted);

// A change monitor's report that `name` was removed from the folder `folder`:
//  - blanks around the name are trimmed; a name that is empty then is ignored. On Linux a
//    name may really begin or end with blanks, so the untrimmed name is looked up first;
//  - the path is the folder, a separator unless the folder ends with one, and the name;
//  - nothing happens without loaded roots, for a path that no root holds, for an unknown
//    path, or for a scan root itself (a drive root such as "C:\" included);
//  - otherwise the record and its subtree are marked (MarkDeletedSubtree).
// Returns true when a record was marked now: then the caller restarts its refresh timer. A
// second report for an item already marked adds nothing and returns false.
bool MarkRemovedPath(const std::vector<PMFT_RECORD>& roots, std::u16string_view folder,
                     std::u16string_view name, std::vector<PMFT_RECORD>& newly_deleted,
                     RecordPathFinder* finder = nullptr);

}  // namespace quarvel
