// The folder tree model shared by the window, the exports and the treemap: which records of
// the loaded sources are shown, the file-group entries, and the order of siblings for every
// sort column. No drawing and no Qt here.
//
// Shape of the tree: one top-level node per source (its root folder, Depth 1). Below a shown
// folder come its subfolders and its files; a folder with 4 or more files of its own
// (ThisFolderNumFiles) shows its files under one extra child, the file-group entry, whose
// record is a copy of the folder's record with the folder's own totals ("group record",
// owned by the model). Records marked Filtered are left out together with everything below.
//
// Laziness: Load creates the top-level nodes only. The children of a node are built the
// first time they are asked for (ChildCount, Child) from the record's Children list as it is
// at that moment, so millions of records cost nothing until visited. Walk visits unbuilt
// parts straight from the records without building nodes, in the same order the built nodes
// would have; built parts are walked through their nodes (so a record that was deleted after
// its node was built is still visited, as the view still shows it).
//
// Lifetime: nodes and group records point into the sources' records; call Load or Clear
// before those records are freed (a new scan). CalculateDirSizes may rebuild the records'
// Children lists at any time: the model copies what it needs when it builds a node and never
// frees or keeps those lists. After CalculateDirSizes call RefreshGroupRecords so the group
// records carry the folders' new totals. Node ids stay valid until the next Load or Clear.
//
// Threads: use from one thread at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/model/record.h"
#include "core/model/scan_comparison.h"

namespace quarvel {

class TNTFS_FILES;

// Columns of the folder tree, by index.
enum TreeColumn : int {
  kColFolder = 0,
  kColPercent = 1,
  kColSize = 2,
  kColFiles = 3,
  kColModified = 4,
  kColAttributes = 5,
  kColFolders = 6,
  kColItems = 7,
  kColAllocated = 8,
  // The changes since an earlier scan, shown while the tree is compared with one.
  kColSizeChange = 9,
  kColAllocatedChange = 10,
  kColFilesChange = 11,
};
inline constexpr int kTreeColumnCount = 12;

inline bool IsChangeColumn(int column) {
  return column == kColSizeChange || column == kColAllocatedChange || column == kColFilesChange;
}

struct TreeSort {
  int column = kColAllocated;  // the initial sort: Allocated, descending
  bool descending = true;
  bool operator==(const TreeSort&) const = default;
};

// The sort after a click on a column header: the sort column toggles its direction; another
// column sorts ascending when it is Folder or Attributes, descending otherwise.
TreeSort HeaderClickSort(TreeSort current, int column);

// Order of a headless run. `sortby_given` says whether the option was on the command line;
// `sortby` is its integer value. `order` is the tree order used by the exports (1 Size,
// 2 Allocated, 3 Modified, all descending; anything else Folder ascending). `header` is the
// column the header marks (it decides the PERCENTOFPARENT basis): the sortby column when one
// of 0..3 was given, otherwise Allocated descending.
struct HeadlessTreeOrder {
  TreeSort order;
  TreeSort header;
};
HeadlessTreeOrder HeadlessTreeOrderFor(bool sortby_given, int32_t sortby);

// The window's starting sort for a given /sortby: 0 Folder ascending, 1 Size, 2 Allocated,
// 3 Modified, all descending; none for other values (the window keeps its own).
std::optional<TreeSort> WindowTreeSortFor(int32_t sortby);

// Node data of the folder tree (and of the file list). 32 bytes, fields ordered to leave no
// padding: the treemap keeps one per rectangle, millions of them for a large tree.
struct TTreeNodeData {
  bool IsFileGroup = false;
  int32_t Depth = 0;       // a scan root is 1; a file-group entry has its folder's Depth
  TDateTime NodeDate = 0;  // ModifiedDate; for a file-group entry the latest of its files (UTC)
  PMFT_RECORD ParentRecord = nullptr;  // ParentMFTRec; for a file-group entry its folder
  PMFT_RECORD Record = nullptr;        // the record shown; for a file-group entry its group record
};
static_assert(sizeof(TTreeNodeData) == 32);

// Values a node shows: a record with DoNotCountFlag shows its own FileSize and AllocSize.
inline uint64_t ShownSize(const TMFT_RECORD& r) {
  return r.DoNotCountFlag ? r.FileSize : r.SubFoldersTotSize();
}
inline uint64_t ShownAllocated(const TMFT_RECORD& r) {
  return r.DoNotCountFlag ? r.AllocSize : r.SubFoldersTotSizeAlloc();
}

// The change of a node since the earlier scan of `changes`: a file-group entry has the change
// of its folder's own files. None without a comparison or for a record it does not know.
std::optional<RecordChange> NodeChange(const TTreeNodeData& node, const ScanComparison* changes);

// Compares two sibling nodes for a column in ascending order; ties are broken by the folded
// names, then by SortNameIndex, so the order is total on the records of one scan. The
// descending order is the exact reverse of this one. The change columns read `changes`
// (every change counts as 0 without one).
int CompareTreeNodes(const TTreeNodeData& a, const TTreeNodeData& b, int column,
                     const ScanComparison* changes = nullptr);

// The column's value of a node as an unsigned number that orders like the column (dates and
// signed changes mapped order-preservingly); 0 for columns that sort by name only.
uint64_t ColumnSortKey(const TTreeNodeData& node, int column,
                       const ScanComparison* changes = nullptr);

// What decides the children of a node, copied out of a model so that another thread can
// collect children straight from the records while the model is used on (the treemap's
// worker). The records must not change meanwhile.
struct TreeChildRules {
  TreeSort sort;
  bool file_groups_enabled = true;
  std::vector<const TMFT_RECORD*> roots;  // the top-level records, never shown as children
  // The comparison the change columns sort by; shared, so a copy of the rules on another
  // thread keeps it alive while it sorts.
  std::shared_ptr<const ScanComparison> changes;
};

// The children of `parent` under `rules`, sorted, as FolderTreeModel::CollectChildren gives
// them; a file-group entry's record is group_record(folder).
void CollectTreeChildren(const TreeChildRules& rules, const TTreeNodeData& parent,
                         const std::function<PMFT_RECORD(PMFT_RECORD)>& group_record,
                         std::vector<TTreeNodeData>& out);

// Makes `group` the group record of `folder`: a copy of its record with the folder's own
// totals, owning nothing but the folder data that holds those totals (kept from an earlier
// fill of the same group). It is Deleted when the folder is, and marked incomplete (and no
// more) when the folder was not read.
void FillGroupRecord(const TMFT_RECORD& folder, TMFT_RECORD& group);

// A group record with what it owns.
struct GroupRecordDeleter {
  void operator()(TMFT_RECORD* group) const {
    delete group->Children;
    delete group;
  }
};
using GroupRecordPtr = std::unique_ptr<TMFT_RECORD, GroupRecordDeleter>;
// A new group record of `folder`; a copy of `group` owning its own folder data.
GroupRecordPtr NewGroupRecord(const TMFT_RECORD& folder);
GroupRecordPtr CopyGroupRecord(const TMFT_RECORD& group);

using TreeNodeId = uint32_t;
inline constexpr TreeNodeId kNoTreeNode = 0xFFFFFFFFu;

// A built child's sort key, copied out of the model so that another thread can order the
// children while the model is used on: CompareSortKeys reads no more of the record than its
// name and SortNameIndex, which stay unchanged while the records live.
struct TreeSortKey {
  uint64_t key = 0;  // ColumnSortKey for the sort column
  const TMFT_RECORD* record = nullptr;
  TreeNodeId id = kNoTreeNode;
  int32_t name_index = 0;  // the record's SortNameIndex
  bool is_file_group = false;
};

TreeSortKey MakeTreeSortKey(const TTreeNodeData& node, int column, TreeNodeId id,
                            const ScanComparison* changes = nullptr);

// The order of CompareTreeNodes on snapshot keys of one column.
int CompareSortKeys(const TreeSortKey& a, const TreeSortKey& b);

// Thrown by SortTreeSortKeys when its cancel flag is set.
struct TreeSortCancelled {};

// Sorts keys in the order of CompareSortKeys (reversed when descending). Siblings numbered
// by one name-order walk have SortNameIndex in name order, so ties of the column are first
// ordered by that number alone, without reading names; the result is then checked pair by
// pair against the full comparison, and sorted by it when the numbering did not hold. When
// `cancel` is given and becomes true, throws TreeSortCancelled (the keys are left in some
// order).
void SortTreeSortKeys(std::vector<TreeSortKey>& keys, bool descending,
                      const std::atomic<bool>* cancel = nullptr);

// Sorts sibling nodes in the given order.
void SortSiblings(std::vector<TTreeNodeData>& siblings, TreeSort sort,
                  const ScanComparison* changes = nullptr);

// One step of a walk.
struct TreeWalkItem {
  const TTreeNodeData* node = nullptr;
  int level = 0;                // 0 for the starting node, +1 per step down
  TreeNodeId id = kNoTreeNode;  // the node's id when it has been built, else kNoTreeNode
  bool in_file_group = false;   // a file shown below a file-group entry
};

enum class WalkStep { kContinue, kSkipChildren, kStop };

struct WalkOptions {
  // When true a file-group entry is not visited itself: its files are visited at its place
  // among the folder's children, at the level of the entry (the exports' view of the tree).
  bool file_groups_transparent = false;
};

using TreeWalkVisitor = std::function<WalkStep(const TreeWalkItem&)>;

class FolderTreeModel {
 public:
  FolderTreeModel();
  ~FolderTreeModel();
  FolderTreeModel(const FolderTreeModel&) = delete;
  FolderTreeModel& operator=(const FolderTreeModel&) = delete;

  // Rebuilds the tree from the sources in order: each source's root is its folder with
  // record number 5. A source without one stops the rebuild: the sources before it stay,
  // the result is false and *error (when given) is the translated "未找到 MFT 根!".
  bool Load(const std::vector<TNTFS_FILES*>& sources, std::string* error = nullptr);
  // Rebuilds the tree with these root records as top-level nodes (nullptr entries skipped).
  void LoadRoots(const std::vector<PMFT_RECORD>& roots);
  // Forgets every node and group record.
  void Clear();
  // A copy of the tree as built so far, with group records of its own: node ids, order and
  // rules are the same, and it builds and walks on its own while this model is used on (an
  // export of what the view shows, on a worker). It points into the same records.
  std::unique_ptr<FolderTreeModel> Clone() const;

  // File-group entries on or off (off while a folders-only filter is active). Takes effect
  // at the next Load.
  void SetFileGroupsEnabled(bool enabled) { rules_.file_groups_enabled = enabled; }
  bool FileGroupsEnabled() const { return rules_.file_groups_enabled; }
  // A copy of what decides the children (sort, file groups, top-level records).
  TreeChildRules ChildRules() const { return rules_; }
  // The comparison the change columns show and sort by (nullptr: none). Does not re-sort:
  // the caller sets a sort afterwards when the sort column is a change column.
  void SetChanges(std::shared_ptr<const ScanComparison> changes) {
    rules_.changes = std::move(changes);
  }
  const ScanComparison* Changes() const { return rules_.changes.get(); }
  // Makes the next SetSort sort anew even in the same order (the values it sorts by changed).
  void ForgetOrder() { rules_.sort.column = -1; }

  // Sibling order. Changing it re-sorts every built child list (ids stay valid, rows change).
  void SetSort(TreeSort sort);
  TreeSort Sort() const { return rules_.sort; }
  // SetSort for large trees: the top level and every built child list of at most
  // `sync_limit` children are re-sorted now; the parents of longer lists are appended to
  // `deferred`, and those lists keep their previous order until ApplyChildOrder gives them
  // the new one (sort them from SnapshotChildKeys, on another thread if need be).
  void SetSortDeferred(TreeSort sort, size_t sync_limit, std::vector<TreeNodeId>& deferred);
  // The sort keys of a built node's children for the current sort column, in row order.
  void SnapshotChildKeys(TreeNodeId parent, std::vector<TreeSortKey>& out) const;
  // Puts a built node's children in the given order and renumbers their rows. False (and
  // nothing changed) when `order` is not a permutation of the node's children.
  bool ApplyChildOrder(TreeNodeId parent, const std::vector<TreeNodeId>& order);

  // ---- Nodes
  size_t TopLevelCount() const { return top_.size(); }
  TreeNodeId TopLevel(size_t row) const { return top_[row]; }
  // The top-level nodes in the order their roots were loaded (the sources as given), not in
  // the current sort order.
  std::vector<TreeNodeId> TopLevelInLoadOrder() const;
  // The node's data, made from its record and its place in the tree (nodes keep no copy).
  TTreeNodeData Data(TreeNodeId id) const { return MakeData(id, Depth(id)); }
  // The record a node shows (a file-group entry: its group record) and whether it is a
  // file-group entry: what Data gives, without working out the rest.
  PMFT_RECORD Record(TreeNodeId id) const { return nodes_[id].record; }
  bool IsFileGroup(TreeNodeId id) const { return groups_[id]; }
  TreeNodeId Parent(TreeNodeId id) const { return nodes_[id].parent; }
  // Position of the node among its siblings (top-level nodes among the top level).
  size_t Row(TreeNodeId id) const { return nodes_[id].row; }
  // Whether the node may have children, without building them (a folder with a non-empty
  // child list, or a file-group entry).
  bool HasChildren(TreeNodeId id) const;
  bool ChildrenBuilt(TreeNodeId id) const { return built_[id]; }
  // A file: never has children. Kept apart from the nodes in one bit each, so that a view
  // asking this of every row reads a small array instead of the nodes and records.
  bool IsLeaf(TreeNodeId id) const { return leaves_[id]; }
  // Number of children; builds them on the first call.
  size_t ChildCount(TreeNodeId id);
  // Builds the children of a node as ChildCount does, except that a list of more than
  // `sync_limit` children keeps the order of the folder's Children list (the name order of
  // a scan): then the result is true, and the caller gives the list its order later with
  // SnapshotChildKeys and ApplyChildOrder (sorted on another thread if need be). False when
  // the children were built before or are sorted now.
  bool BuildChildrenDeferred(TreeNodeId id, size_t sync_limit);
  // The child at `row` (0-based, < ChildCount); builds the children on the first call.
  TreeNodeId Child(TreeNodeId id, size_t row);
  // A file below a file-group entry.
  bool InFileGroup(TreeNodeId id) const;
  // Number of nodes built so far.
  size_t NodeCount() const { return nodes_.size(); }
  // Heap bytes held by the built nodes and their child lists (capacity, not size).
  size_t NodeBytes() const;

  // Share of the node in its parent, in percent: 0 for a Deleted record, 100 without a
  // ParentRecord, else the shown size (allocated size when `allocated`) over the parent
  // folder's total, or over the folder's own files' total below a file-group entry;
  // 0 when that total is 0.
  double PercentOfParent(TreeNodeId id, bool allocated) const;

  // The children of a node as a sorted list of node data, without building nodes: what
  // ChildCount/Child would give for a node that has not been built yet.
  void CollectChildren(const TTreeNodeData& parent, std::vector<TTreeNodeData>& out);

  // Depth-first pre-order walk from `start` in the current sibling order: the visitor sees
  // each node before its children; kSkipChildren skips the node's children, kStop ends the
  // walk. Builds no nodes.
  void Walk(TreeNodeId start, const WalkOptions& options, const TreeWalkVisitor& visitor);
  // Walks every top-level node in turn.
  void WalkAll(const WalkOptions& options, const TreeWalkVisitor& visitor);

  // Copies each folder's current own totals and its Deleted flag into its group record
  // again (after CalculateDirSizes has recomputed them).
  void RefreshGroupRecords();
  // The group record of `folder`, made on first use; owned by the model.
  PMFT_RECORD GroupRecordFor(PMFT_RECORD folder);
  bool IsGroupRecord(const TMFT_RECORD* record) const;

 private:
  // A built node holds its record, its parent and its row only: everything else of
  // TTreeNodeData follows from the record and the parent, except a file-group entry's date,
  // kept in group_dates_ (those entries are few). Millions of nodes cost 16 bytes each here,
  // 4 in child_ids_ and a few bits.
  struct Node {
    PMFT_RECORD record = nullptr;  // for a file-group entry its group record
    TreeNodeId parent = kNoTreeNode;
    uint32_t row = 0;
  };
  // Where a built node's children sit in child_ids_.
  struct ChildSpan {
    uint32_t first = 0;
    uint32_t count = 0;
  };

  int32_t Depth(TreeNodeId id) const;
  TTreeNodeData MakeData(TreeNodeId id, int32_t depth) const;
  ChildSpan SpanOf(TreeNodeId id) const;
  TreeNodeId AddNode(const TTreeNodeData& data, TreeNodeId parent, uint32_t row);
  // Builds the children; sorted unless `sorted` is false (then in the Children list order).
  void BuildChildren(TreeNodeId id, bool sorted);
  // Calls add(const TTreeNodeData&) for each shown child of a node, in the order of the
  // folder's Children list.
  template <typename Add>
  void ForEachShownChild(const TTreeNodeData& parent, Add&& add);
  void SortRange(TreeNodeId* first, size_t count);

  TreeChildRules rules_;
  std::vector<Node> nodes_;
  std::vector<TreeNodeId> child_ids_;
  std::vector<bool> leaves_;                         // IsLeaf by node id
  std::vector<bool> groups_;                         // file-group entries by node id
  std::vector<bool> built_;                          // nodes whose children are built, by node id
  std::unordered_map<TreeNodeId, ChildSpan> spans_;  // the built nodes' children
  // The last span looked up: a view asks for the rows of one parent many times in a row.
  mutable TreeNodeId span_cache_id_ = kNoTreeNode;
  mutable ChildSpan span_cache_;
  std::unordered_map<TreeNodeId, TDateTime> group_dates_;  // NodeDate of file-group entries
  std::vector<TreeNodeId> top_;
  std::unordered_map<const TMFT_RECORD*, GroupRecordPtr> group_records_;
  std::unordered_set<const TMFT_RECORD*> group_set_;      // the group records themselves
  std::vector<std::vector<TTreeNodeData>> walk_buffers_;  // one per level, reused by Walk
};

}  // namespace quarvel
