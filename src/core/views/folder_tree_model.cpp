#include "core/views/folder_tree_model.h"

#include <algorithm>
#include <bit>
#include <functional>

#include "core/i18n/translate.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"

namespace quarvel {

namespace {

// Files below this many of a folder's own are shown directly; from here on, grouped.
constexpr int32_t kFileGroupThreshold = 4;

template <typename T>
int Compare3(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

uint64_t ItemCount(const TMFT_RECORD& r) {
  return static_cast<uint64_t>(static_cast<uint32_t>(r.SubFoldersNumFiles())) +
         static_cast<uint32_t>(r.SubFoldersNumDirs());
}

// A date as an unsigned number of the same order: the sign bit flipped for positive values,
// every bit flipped for negative ones (IEEE 754 doubles order like sign-magnitude integers).
uint64_t DateKey(TDateTime date) {
  if (date == 0) date = 0;  // -0.0 and 0.0 compare equal
  uint64_t bits = std::bit_cast<uint64_t>(date);
  return (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
}

// Ties of the column key: the folded names, their code units, the name-order numbering, a
// file-group entry after its namesake folder, and finally the record's address.
int CompareTies(const TMFT_RECORD* a, bool a_group, const TMFT_RECORD* b, bool b_group) {
  int c = CompareFoldedNames(a->Name(), b->Name());
  if (c != 0) return c;
  // Names equal after folding (on Linux "a" and "A" may live side by side) go by their code
  // units, as in the name-order walk, so an export lists them in the same order every time.
  c = CompareNameUnits(a->Name(), b->Name());
  if (c != 0) return c;
  // The name-order walk's numbering keeps the order total, so that descending is the exact
  // reverse.
  c = Compare3(a->SortNameIndex, b->SortNameIndex);
  if (c != 0) return c;
  if (a_group != b_group) return a_group ? 1 : -1;
  return std::less<const TMFT_RECORD*>()(a, b) ? -1
                                               : (std::less<const TMFT_RECORD*>()(b, a) ? 1 : 0);
}

}  // namespace

TreeSort HeaderClickSort(TreeSort current, int column) {
  if (column == current.column) return {column, !current.descending};
  return {column, !(column == kColFolder || column == kColAttributes)};
}

HeadlessTreeOrder HeadlessTreeOrderFor(bool sortby_given, int32_t sortby) {
  HeadlessTreeOrder result;
  switch (sortby) {
    case 1:
      result.order = {kColSize, true};
      break;
    case 2:
      result.order = {kColAllocated, true};
      break;
    case 3:
      result.order = {kColModified, true};
      break;
    default:
      result.order = {kColFolder, false};
      break;
  }
  // The header follows the option only for the values it knows; otherwise it keeps the
  // initial Allocated, descending.
  if (sortby_given && sortby >= 0 && sortby <= 3) {
    result.header = result.order;
  } else {
    result.header = TreeSort{};
  }
  return result;
}

std::optional<TreeSort> WindowTreeSortFor(int32_t sortby) {
  switch (sortby) {
    case 0:
      return TreeSort{kColFolder, false};
    case 1:
      return TreeSort{kColSize, true};
    case 2:
      return TreeSort{kColAllocated, true};
    case 3:
      return TreeSort{kColModified, true};
    default:
      return std::nullopt;
  }
}

std::optional<RecordChange> NodeChange(const TTreeNodeData& node, const ScanComparison* changes) {
  if (changes == nullptr) return std::nullopt;
  if (node.IsFileGroup) return changes->OwnFilesChange(node.ParentRecord);
  const RecordChange* change = changes->Find(node.Record);
  if (change == nullptr) return std::nullopt;
  return *change;
}

namespace {

// A signed value as an unsigned key of the same order.
uint64_t SignedKey(int64_t value) {
  return static_cast<uint64_t>(value) ^ (uint64_t{1} << 63);
}

uint64_t ChangeKey(const TTreeNodeData& node, int column, const ScanComparison* changes) {
  const std::optional<RecordChange> change = NodeChange(node, changes);
  if (!change) return SignedKey(0);
  switch (column) {
    case kColSizeChange:
      return SignedKey(change->size);
    case kColAllocatedChange:
      return SignedKey(change->allocated);
    default:
      return SignedKey(change->files);
  }
}

}  // namespace

uint64_t ColumnSortKey(const TTreeNodeData& node, int column, const ScanComparison* changes) {
  const TMFT_RECORD& r = *node.Record;
  switch (column) {
    case kColSizeChange:
    case kColAllocatedChange:
    case kColFilesChange:
      return ChangeKey(node, column, changes);
    case kColFolder:
      return node.IsFileGroup ? 1 : 0;  // a file-group entry after everything else
    case kColModified:
      return DateKey(node.IsFileGroup ? node.NodeDate : r.ModifiedDate);
    case kColPercent:
    case kColSize:
      return r.SubFoldersTotSize();
    case kColFiles:
      return static_cast<uint32_t>(r.SubFoldersNumFiles());
    case kColAttributes:
      return r.DOSAttrib;
    case kColFolders:
      return static_cast<uint32_t>(r.SubFoldersNumDirs());
    case kColItems:
      return ItemCount(r);
    case kColAllocated:
      return r.SubFoldersTotSizeAlloc();
    default:
      return 0;  // any other column: names only
  }
}

int CompareTreeNodes(const TTreeNodeData& a, const TTreeNodeData& b, int column,
                     const ScanComparison* changes) {
  int c = Compare3(ColumnSortKey(a, column, changes), ColumnSortKey(b, column, changes));
  if (c != 0) return c;
  return CompareTies(a.Record, a.IsFileGroup, b.Record, b.IsFileGroup);
}

int CompareSortKeys(const TreeSortKey& a, const TreeSortKey& b) {
  int c = Compare3(a.key, b.key);
  if (c != 0) return c;
  return CompareTies(a.record, a.is_file_group, b.record, b.is_file_group);
}

TreeSortKey MakeTreeSortKey(const TTreeNodeData& node, int column, TreeNodeId id,
                            const ScanComparison* changes) {
  return {ColumnSortKey(node, column, changes), node.Record, id, node.Record->SortNameIndex,
          node.IsFileGroup};
}

void SortTreeSortKeys(std::vector<TreeSortKey>& keys, bool descending,
                      const std::atomic<bool>* cancel) {
  auto check = [cancel] {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) throw TreeSortCancelled{};
  };
  std::sort(keys.begin(), keys.end(), [&check](const TreeSortKey& a, const TreeSortKey& b) {
    check();
    if (a.key != b.key) return a.key < b.key;
    if (a.name_index != b.name_index) return a.name_index < b.name_index;
    if (a.is_file_group != b.is_file_group) return b.is_file_group;
    return std::less<const TMFT_RECORD*>()(a.record, b.record);
  });
  // Sorted means every neighbour pair in order; pairs of different keys are.
  bool ordered = true;
  for (size_t i = 1; i < keys.size() && ordered; ++i) {
    if ((i & 4095) == 0) check();
    ordered = keys[i - 1].key != keys[i].key || CompareSortKeys(keys[i - 1], keys[i]) < 0;
  }
  if (!ordered) {
    std::sort(keys.begin(), keys.end(), [&check](const TreeSortKey& a, const TreeSortKey& b) {
      check();
      return CompareSortKeys(a, b) < 0;
    });
  }
  if (descending) std::reverse(keys.begin(), keys.end());
}

void SortSiblings(std::vector<TTreeNodeData>& siblings, TreeSort sort,
                  const ScanComparison* changes) {
  // The column keys are taken once per node, not twice per comparison: comparisons then
  // touch the records only for ties.
  std::vector<TreeSortKey> keys(siblings.size());
  for (size_t i = 0; i < siblings.size(); ++i) {
    keys[i] = MakeTreeSortKey(siblings[i], sort.column, static_cast<TreeNodeId>(i), changes);
  }
  SortTreeSortKeys(keys, sort.descending);
  std::vector<TTreeNodeData> sorted(siblings.size());
  for (size_t i = 0; i < keys.size(); ++i) sorted[i] = siblings[keys[i].id];
  siblings.swap(sorted);
}

FolderTreeModel::FolderTreeModel() = default;
FolderTreeModel::~FolderTreeModel() = default;

void FolderTreeModel::Clear() {
  rules_.roots.clear();
  nodes_.clear();
  child_ids_.clear();
  leaves_.clear();
  groups_.clear();
  built_.clear();
  spans_.clear();
  span_cache_id_ = kNoTreeNode;
  group_dates_.clear();
  top_.clear();
  group_records_.clear();
  group_set_.clear();
}

bool FolderTreeModel::Load(const std::vector<TNTFS_FILES*>& sources, std::string* error) {
  std::vector<PMFT_RECORD> roots;
  bool ok = true;
  for (TNTFS_FILES* source : sources) {
    PMFT_RECORD root = source == nullptr ? nullptr : source->FindDir(kRootRecNo);
    if (root == nullptr) {
      if (error != nullptr) *error = _("未找到 MFT 根!");
      ok = false;
      break;
    }
    roots.push_back(root);
  }
  LoadRoots(roots);
  return ok;
}

void FolderTreeModel::LoadRoots(const std::vector<PMFT_RECORD>& roots) {
  Clear();
  rules_.roots.assign(roots.begin(), roots.end());
  for (PMFT_RECORD root : roots) {
    if (root == nullptr || root->Filtered) continue;
    TTreeNodeData data{false, 1, root->ModifiedDate, root->ParentMFTRec, root};
    top_.push_back(AddNode(data, kNoTreeNode, static_cast<uint32_t>(top_.size())));
  }
  SortRange(top_.data(), top_.size());
}

TreeNodeId FolderTreeModel::AddNode(const TTreeNodeData& data, TreeNodeId parent, uint32_t row) {
  const auto id = static_cast<TreeNodeId>(nodes_.size());
  nodes_.push_back({data.Record, parent, row});
  leaves_.push_back(!data.IsFileGroup && !data.Record->IsDirectory());
  groups_.push_back(data.IsFileGroup);
  built_.push_back(false);
  if (data.IsFileGroup) group_dates_[id] = data.NodeDate;
  return id;
}

int32_t FolderTreeModel::Depth(TreeNodeId id) const {
  // A scan root is 1 and a child one below its parent, except that a file-group entry stays
  // at its folder's depth and the files below it are two below the entry.
  int32_t depth = 1;
  for (TreeNodeId n = id; nodes_[n].parent != kNoTreeNode; n = nodes_[n].parent) {
    if (!groups_[n]) depth += groups_[nodes_[n].parent] ? 2 : 1;
  }
  return depth;
}

TTreeNodeData FolderTreeModel::MakeData(TreeNodeId id, int32_t depth) const {
  const Node& node = nodes_[id];
  if (groups_[id]) {
    return {true, depth, group_dates_.at(id), nodes_[node.parent].record, node.record};
  }
  return {false, depth, node.record->ModifiedDate, node.record->ParentMFTRec, node.record};
}

FolderTreeModel::ChildSpan FolderTreeModel::SpanOf(TreeNodeId id) const {
  if (id != span_cache_id_) {
    auto it = spans_.find(id);
    span_cache_ = it == spans_.end() ? ChildSpan{} : it->second;
    span_cache_id_ = id;
  }
  return span_cache_;
}

void FolderTreeModel::SortRange(TreeNodeId* first, size_t count) {
  std::vector<TreeSortKey> keys(count);
  const int column = rules_.sort.column;
  for (size_t i = 0; i < count; ++i)
    keys[i] = MakeTreeSortKey(MakeData(first[i], 0), column, first[i], rules_.changes.get());
  SortTreeSortKeys(keys, rules_.sort.descending);
  for (size_t i = 0; i < count; ++i) {
    first[i] = keys[i].id;
    nodes_[first[i]].row = static_cast<uint32_t>(i);
  }
}

void FolderTreeModel::SetSort(TreeSort sort) {
  if (sort == rules_.sort) return;
  rules_.sort = sort;
  SortRange(top_.data(), top_.size());
  for (const auto& [id, span] : spans_) {
    if (span.count > 1) SortRange(child_ids_.data() + span.first, span.count);
  }
}

void FolderTreeModel::SetSortDeferred(TreeSort sort, size_t sync_limit,
                                      std::vector<TreeNodeId>& deferred) {
  rules_.sort = sort;
  SortRange(top_.data(), top_.size());
  const size_t first_deferred = deferred.size();
  for (const auto& [id, span] : spans_) {
    if (span.count < 2) continue;
    if (span.count <= sync_limit) {
      SortRange(child_ids_.data() + span.first, span.count);
    } else {
      deferred.push_back(id);
    }
  }
  std::sort(deferred.begin() + static_cast<std::ptrdiff_t>(first_deferred), deferred.end());
}

void FolderTreeModel::SnapshotChildKeys(TreeNodeId parent, std::vector<TreeSortKey>& out) const {
  out.clear();
  if (!built_[parent]) return;
  const ChildSpan span = SpanOf(parent);
  out.resize(span.count);
  const TreeNodeId* ids = child_ids_.data() + span.first;
  const int column = rules_.sort.column;
  for (uint32_t i = 0; i < span.count; ++i) {
    out[i] = MakeTreeSortKey(MakeData(ids[i], 0), column, ids[i], rules_.changes.get());
  }
}

bool FolderTreeModel::ApplyChildOrder(TreeNodeId parent, const std::vector<TreeNodeId>& order) {
  if (parent >= nodes_.size() || !built_[parent]) return false;
  const ChildSpan span = SpanOf(parent);
  if (order.size() != span.count) return false;
  // Each child of `parent` exactly once: its old row marks it seen.
  std::vector<bool> seen(order.size());
  for (TreeNodeId id : order) {
    if (id >= nodes_.size() || nodes_[id].parent != parent) return false;
    const uint32_t row = nodes_[id].row;
    if (row >= seen.size() || seen[row]) return false;
    seen[row] = true;
  }
  TreeNodeId* ids = child_ids_.data() + span.first;
  for (size_t i = 0; i < order.size(); ++i) {
    ids[i] = order[i];
    nodes_[order[i]].row = static_cast<uint32_t>(i);
  }
  return true;
}

size_t FolderTreeModel::NodeBytes() const {
  // A hash map entry: its value, the list link and the bucket slot, roughly.
  auto map_bytes = [](const auto& map) {
    using Value = typename std::decay_t<decltype(map)>::value_type;
    return map.size() * (sizeof(Value) + 2 * sizeof(void*)) + map.bucket_count() * sizeof(void*);
  };
  return nodes_.capacity() * sizeof(Node) + child_ids_.capacity() * sizeof(TreeNodeId) +
         (leaves_.capacity() + groups_.capacity() + built_.capacity()) / 8 + map_bytes(spans_) +
         map_bytes(group_dates_);
}

bool FolderTreeModel::HasChildren(TreeNodeId id) const {
  if (leaves_[id]) return false;
  if (built_[id]) return SpanOf(id).count > 0;
  if (groups_[id]) return true;
  const TMFT_RECORD* r = nodes_[id].record;
  return r->IsDirectory() && r->Children != nullptr && !r->Children->empty();
}

size_t FolderTreeModel::ChildCount(TreeNodeId id) {
  if (!built_[id]) BuildChildren(id, true);
  return SpanOf(id).count;
}

TreeNodeId FolderTreeModel::Child(TreeNodeId id, size_t row) {
  if (!built_[id]) BuildChildren(id, true);
  return child_ids_[SpanOf(id).first + row];
}

bool FolderTreeModel::BuildChildrenDeferred(TreeNodeId id, size_t sync_limit) {
  if (built_[id]) return false;
  // Counting the shown children first would cost a pass over the records; the Children
  // list's length bounds their number, and an unsorted list of at most sync_limit
  // children is sorted right away below.
  BuildChildren(id, false);
  const ChildSpan span = SpanOf(id);
  if (span.count <= sync_limit || span.count < 2) {
    SortRange(child_ids_.data() + span.first, span.count);
    return false;
  }
  return true;
}

bool FolderTreeModel::InFileGroup(TreeNodeId id) const {
  const TreeNodeId parent = nodes_[id].parent;
  return parent != kNoTreeNode && groups_[parent];
}

void FolderTreeModel::BuildChildren(TreeNodeId id, bool sorted) {
  const TTreeNodeData parent = Data(id);
  // The Children list bounds the number of children: room for all of them at once instead
  // of doubling steps (each a copy, and up to half of the last one unused).
  const TMFT_RECORD* lister = parent.IsFileGroup ? parent.ParentRecord : parent.Record;
  const size_t most =
      lister != nullptr && lister->Children != nullptr ? lister->Children->size() + 1 : 0;
  auto grow = [most](auto& v) {
    if (v.capacity() < v.size() + most) v.reserve(std::max(v.size() + most, v.capacity() * 3 / 2));
  };
  grow(nodes_);
  grow(child_ids_);
  grow(leaves_);
  grow(groups_);
  grow(built_);
  // Nodes are added straight from the records in list order, then sorted by their ids.
  const auto first = static_cast<uint32_t>(child_ids_.size());
  uint32_t row = 0;
  ForEachShownChild(
      parent, [&](const TTreeNodeData& child) { child_ids_.push_back(AddNode(child, id, row++)); });
  if (sorted) SortRange(child_ids_.data() + first, row);
  spans_[id] = {first, row};
  span_cache_id_ = kNoTreeNode;
  built_[id] = true;
}

namespace {

// Whether a record of folder's Children list is shown below it: only a child that names the
// folder as its parent, and never a top-level root. Then no record is reached twice,
// whatever the Children lists hold (every record has one parent, so a way back to a record
// already shown would have to pass through a root).
bool Shown(const TreeChildRules& rules, const TMFT_RECORD* child, const TMFT_RECORD* folder) {
  if (child == nullptr || child->Filtered || child->ParentMFTRec != folder) return false;
  return std::find(rules.roots.begin(), rules.roots.end(), child) == rules.roots.end();
}

// Calls add(const TTreeNodeData&) for each shown child of a node, in the order of the
// folder's Children list; a file-group entry's record is group_record(folder).
template <typename GroupRecord, typename Add>
void ForEachShownTreeChild(const TreeChildRules& rules, const TTreeNodeData& parent,
                           GroupRecord&& group_record, Add&& add) {
  if (parent.IsFileGroup) {
    const TMFT_RECORD* folder = parent.ParentRecord;
    if (folder == nullptr || folder->Children == nullptr) return;
    for (PMFT_RECORD c : *folder->Children) {
      if (!Shown(rules, c, folder) || c->IsDirectory()) continue;
      add(TTreeNodeData{false, parent.Depth + 2, c->ModifiedDate, c->ParentMFTRec, c});
    }
    return;
  }
  PMFT_RECORD folder = parent.Record;
  if (folder == nullptr || !folder->IsDirectory() || folder->Children == nullptr) return;
  const int32_t depth = parent.Depth;
  size_t files = 0;
  TDateTime latest = 0;
  // The files are counted only when they may be grouped: a pass over the records less for
  // a huge folder shown without file-group entries.
  if (rules.file_groups_enabled && folder->ThisFolderNumFiles() >= kFileGroupThreshold) {
    for (PMFT_RECORD c : *folder->Children) {
      if (!Shown(rules, c, folder) || c->IsDirectory()) continue;
      ++files;
      latest = std::max(latest, c->ModifiedDate);
    }
  }
  const bool grouped = files > 0;
  // Children keep their list order (name order after SetNameSortIndex), so the common name
  // sort finds them already in place.
  for (PMFT_RECORD c : *folder->Children) {
    if (!Shown(rules, c, folder) || (grouped && !c->IsDirectory())) continue;
    add(TTreeNodeData{false, depth + 1, c->ModifiedDate, c->ParentMFTRec, c});
  }
  if (grouped) add(TTreeNodeData{true, depth, latest, folder, group_record(folder)});
}

}  // namespace

void CollectTreeChildren(const TreeChildRules& rules, const TTreeNodeData& parent,
                         const std::function<PMFT_RECORD(PMFT_RECORD)>& group_record,
                         std::vector<TTreeNodeData>& out) {
  out.clear();
  ForEachShownTreeChild(rules, parent, group_record,
                        [&out](const TTreeNodeData& child) { out.push_back(child); });
  SortSiblings(out, rules.sort, rules.changes.get());
}

void FolderTreeModel::CollectChildren(const TTreeNodeData& parent,
                                      std::vector<TTreeNodeData>& out) {
  CollectTreeChildren(
      rules_, parent, [this](PMFT_RECORD folder) { return GroupRecordFor(folder); }, out);
}

template <typename Add>
void FolderTreeModel::ForEachShownChild(const TTreeNodeData& parent, Add&& add) {
  ForEachShownTreeChild(
      rules_, parent, [this](PMFT_RECORD folder) { return GroupRecordFor(folder); }, add);
}

double FolderTreeModel::PercentOfParent(TreeNodeId id, bool allocated) const {
  const TTreeNodeData node = MakeData(id, 0);
  const TMFT_RECORD& r = *node.Record;
  if (r.Deleted) return 0;
  const TMFT_RECORD* parent = node.ParentRecord;
  if (parent == nullptr) return 100;
  uint64_t value = allocated ? ShownAllocated(r) : ShownSize(r);
  uint64_t total;
  if (InFileGroup(id)) {
    total = allocated ? parent->ThisFolderTotSizeAlloc() : parent->ThisFolderTotSize();
  } else {
    total = allocated ? parent->SubFoldersTotSizeAlloc() : parent->SubFoldersTotSize();
  }
  if (total == 0) return 0;
  return static_cast<double>(value) / static_cast<double>(total) * 100.0;
}

void FolderTreeModel::Walk(TreeNodeId start, const WalkOptions& options,
                           const TreeWalkVisitor& visitor) {
  // Each frame lists the children of one visited node still to be walked: either built
  // node ids or node data collected from the records into a per-depth buffer.
  struct Frame {
    const TreeNodeId* ids;  // built children, or nullptr
    size_t buffer;          // walk_buffers_ index when ids is nullptr
    size_t count;
    size_t next;
    int level;
    bool in_group;
    int32_t parent_depth;  // Depth of the node whose children these are
    bool parent_group;     // whether that node is a file-group entry
  };
  std::vector<Frame> stack;

  // Pushes the children of a node (id, or kNoTreeNode for a node walked from its data).
  auto push_children = [&](TreeNodeId id, const TTreeNodeData& data, int level, bool in_group) {
    Frame frame{nullptr, 0, 0, 0, level, in_group, data.Depth, data.IsFileGroup};
    if (id != kNoTreeNode && built_[id]) {
      const ChildSpan span = SpanOf(id);
      frame.ids = child_ids_.data() + span.first;
      frame.count = span.count;
    } else {
      frame.buffer = stack.size();
      if (walk_buffers_.size() <= frame.buffer) walk_buffers_.resize(frame.buffer + 1);
      TTreeNodeData parent = data;  // the buffer below may hold `data` itself
      CollectChildren(parent, walk_buffers_[frame.buffer]);
      frame.count = walk_buffers_[frame.buffer].size();
    }
    if (frame.count > 0) stack.push_back(frame);
  };

  // Visits one node; returns false when the walk is to stop.
  auto visit = [&](TreeNodeId id, const TTreeNodeData& data, int level, bool in_group) {
    if (data.IsFileGroup && options.file_groups_transparent) {
      push_children(id, data, level, true);
      return true;
    }
    TreeWalkItem item{&data, level, id, in_group};
    WalkStep step = visitor(item);
    if (step == WalkStep::kStop) return false;
    if (step == WalkStep::kContinue && (data.IsFileGroup || data.Record->IsDirectory())) {
      push_children(id, data, level + 1, data.IsFileGroup);
    }
    return true;
  };

  if (!visit(start, Data(start), 0, InFileGroup(start))) return;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.count) {
      stack.pop_back();
      continue;
    }
    size_t i = top.next++;
    int level = top.level;
    bool in_group = top.in_group;
    bool keep_going;
    if (top.ids != nullptr) {
      TreeNodeId id = top.ids[i];
      const int32_t depth =
          groups_[id] ? top.parent_depth : top.parent_depth + (top.parent_group ? 2 : 1);
      keep_going = visit(id, MakeData(id, depth), level, in_group);
    } else {
      // Copy: pushing the next frame may refill a deeper buffer, never this one, but the
      // outer vector may grow and move this buffer.
      TTreeNodeData data = walk_buffers_[top.buffer][i];
      keep_going = visit(kNoTreeNode, data, level, in_group);
    }
    if (!keep_going) return;
  }
}

void FolderTreeModel::WalkAll(const WalkOptions& options, const TreeWalkVisitor& visitor) {
  bool stopped = false;
  for (TreeNodeId top : top_) {
    Walk(top, options, [&](const TreeWalkItem& item) {
      WalkStep step = visitor(item);
      if (step == WalkStep::kStop) stopped = true;
      return step;
    });
    if (stopped) return;
  }
}

GroupRecordPtr NewGroupRecord(const TMFT_RECORD& folder) {
  GroupRecordPtr group(new TMFT_RECORD());
  FillGroupRecord(folder, *group);
  return group;
}

GroupRecordPtr CopyGroupRecord(const TMFT_RECORD& group) {
  GroupRecordPtr copy(new TMFT_RECORD(group));
  if (group.Children != nullptr) copy->Children = new TFolderData(*group.Children);
  return copy;
}

void FillGroupRecord(const TMFT_RECORD& folder, TMFT_RECORD& group) {
  TFolderData* own = group.Children;  // the group's totals, kept from an earlier fill
  group = folder;                     // shares the folder's name; owns nothing of it
  group.Children = own;
  if (own != nullptr) own->clear();
  group.Extra = nullptr;  // neither runs nor the folder's duplicate group
  TFolderTotals totals = folder.FolderTotals();
  totals.SubFoldersNumFiles = totals.ThisFolderNumFiles;
  totals.SubFoldersNumDirs = totals.ThisFolderNumDirs;
  group.SetSubFoldersTotals(totals.ThisFolderTotSize, totals.ThisFolderTotSizeAlloc);
  group.SetFolderTotals(totals);
  // The folder's files were all listed unless the folder itself was not read: only then are
  // their totals lower bounds.
  group.FileRecFlags &= static_cast<uint16_t>(~kRecordScanMarks);
  if (folder.NotRead()) group.FileRecFlags |= kRecordIncomplete;
  // Deleted stays the folder's: when a folder is removed its file-group entry goes with it.
}

std::vector<TreeNodeId> FolderTreeModel::TopLevelInLoadOrder() const {
  std::vector<TreeNodeId> ordered;
  for (const TMFT_RECORD* root : rules_.roots) {
    for (TreeNodeId id : top_) {
      if (nodes_[id].record == root) {
        ordered.push_back(id);
        break;
      }
    }
  }
  return ordered;
}

std::unique_ptr<FolderTreeModel> FolderTreeModel::Clone() const {
  auto copy = std::make_unique<FolderTreeModel>();
  copy->rules_ = rules_;
  copy->nodes_ = nodes_;
  copy->child_ids_ = child_ids_;
  copy->leaves_ = leaves_;
  copy->groups_ = groups_;
  copy->built_ = built_;
  copy->spans_ = spans_;
  copy->group_dates_ = group_dates_;
  copy->top_ = top_;
  // The file-group entries get the copy's own group records.
  std::unordered_map<const TMFT_RECORD*, PMFT_RECORD> moved;
  for (const auto& [folder, group] : group_records_) {
    GroupRecordPtr own = CopyGroupRecord(*group);
    moved[group.get()] = own.get();
    copy->group_set_.insert(own.get());
    copy->group_records_[folder] = std::move(own);
  }
  for (size_t id = 0; id < copy->nodes_.size(); ++id) {
    if (!copy->groups_[id]) continue;
    auto it = moved.find(copy->nodes_[id].record);
    if (it != moved.end()) copy->nodes_[id].record = it->second;
  }
  return copy;
}

PMFT_RECORD FolderTreeModel::GroupRecordFor(PMFT_RECORD folder) {
  auto& slot = group_records_[folder];
  if (!slot) {
    slot = NewGroupRecord(*folder);
    group_set_.insert(slot.get());
  }
  return slot.get();
}

bool FolderTreeModel::IsGroupRecord(const TMFT_RECORD* record) const {
  return group_set_.count(record) != 0;
}

void FolderTreeModel::RefreshGroupRecords() {
  for (auto& [folder, group] : group_records_) FillGroupRecord(*folder, *group);
}

}  // namespace quarvel
