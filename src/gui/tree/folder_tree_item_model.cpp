#include "gui/tree/folder_tree_item_model.h"

#include <QIcon>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/i18n/translate.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/platform/date_time.h"
#include "core/views/attribute_letters.h"
#include "core/views/file_types.h"
#include "core/views/scan_mark_text.h"
#include "gui/system/file_icon_cache.h"
#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

// Captions by column index.
constexpr const char* kCaptions[kTreeColumnCount] = {
    N_("Folder"),    N_("% of Parent"), N_("Size"),        N_("Files"),
    N_("Modified"),  N_("Attributes"),  N_("Folders"),     N_("Items"),
    N_("Allocated"), N_("Δ Size"),      N_("Δ Allocated"), N_("Δ Files"),
};

bool RightAligned(int column) {
  switch (column) {
    case kColPercent:
    case kColSize:
    case kColFiles:
    case kColFolders:
    case kColItems:
    case kColAllocated:
    case kColSizeChange:
    case kColAllocatedChange:
    case kColFilesChange:
      return true;
    default:
      return false;
  }
}

int64_t ChangeValue(const RecordChange& change, int column) {
  switch (column) {
    case kColSizeChange:
      return change.size;
    case kColAllocatedChange:
      return change.allocated;
    default:
      return change.files;
  }
}

}  // namespace

struct FolderTreeItemModel::SortJob {
  uint64_t generation = 0;
  bool descending = false;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> worked{false};  // the worker is through (its result may still be queued)
  std::vector<TreeNodeId> parents;
  std::vector<std::vector<TreeSortKey>> keys;   // per parent, snapshot on this thread
  std::vector<std::vector<TreeNodeId>> orders;  // per parent, filled by the worker
};

FolderTreeItemModel::FolderTreeItemModel(QObject* parent)
    : QAbstractItemModel(parent), start_timer_(new QTimer(this)) {
  start_timer_->setSingleShot(true);
  start_timer_->setInterval(0);
  connect(start_timer_, &QTimer::timeout, this, &FolderTreeItemModel::StartWaitingSort);
  SetLocale(QLocale());
  size_format_.number = NumberFormat::User();
}

FolderTreeItemModel::~FolderTreeItemModel() {
  CancelSort();
}

// ---- Contents

void FolderTreeItemModel::BeginTreeReset() {
  CancelSort();
  ++generation_;
  beginResetModel();
}

bool FolderTreeItemModel::Load(const std::vector<TNTFS_FILES*>& sources, std::string* error) {
  BeginTreeReset();
  sources_ = sources;
  bool ok = tree_.Load(sources, error);
  endResetModel();
  return ok;
}

void FolderTreeItemModel::LoadRoots(const std::vector<PMFT_RECORD>& roots) {
  BeginTreeReset();
  sources_.clear();
  tree_.LoadRoots(roots);
  endResetModel();
}

void FolderTreeItemModel::Clear() {
  BeginTreeReset();
  sources_.clear();
  tree_.Clear();
  root_texts_.clear();
  endResetModel();
}

void FolderTreeItemModel::RefreshValues() {
  tree_.RefreshGroupRecords();
  emit repaintRequested();
}

// ---- Presentation

void FolderTreeItemModel::SetSizeFormat(const SizeFormat& format) {
  size_format_ = format;
  emit repaintRequested();
}

void FolderTreeItemModel::SetLocale(const QLocale& locale) {
  date_text_ = DateTimeText(locale);
  emit repaintRequested();
}

void FolderTreeItemModel::SetRootText(const TMFT_RECORD* root, const QString& text) {
  root_texts_.insert(root, text);
  emit repaintRequested();
}

void FolderTreeItemModel::SetIconCache(FileIconCache* icons) {
  if (icons_ != nullptr) disconnect(icons_, nullptr, this, nullptr);
  icons_ = icons;
  if (icons_ != nullptr) {
    connect(icons_, &FileIconCache::resolved, this, &FolderTreeItemModel::repaintRequested);
  }
  emit repaintRequested();
}

// ---- Sorting

template <typename Change>
void FolderTreeItemModel::ChangeLayout(Change change) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  change();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before) {
    TreeNodeId id = NodeId(index);
    after.append(id == kNoTreeNode ? QModelIndex() : IndexOf(id, index.column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FolderTreeItemModel::sort(int column, Qt::SortOrder order) {
  SetSort({column, order == Qt::DescendingOrder});
}

void FolderTreeItemModel::SetSort(TreeSort sort) {
  if (sort == tree_.Sort()) return;  // a pending worker already sorts in this order
  CancelSort();
  ++generation_;
  if (tree_.NodeCount() < async_threshold_) {
    ChangeLayout([&] { tree_.SetSort(sort); });
    emit sortApplied();
    return;
  }
  // Every child list goes to the worker, so that the view lays out its rows once, when the
  // order arrives; only the top level, a few sources, is sorted at once.
  std::vector<TreeNodeId> deferred;
  if (tree_.TopLevelCount() > 1) {
    ChangeLayout([&] { tree_.SetSortDeferred(sort, 0, deferred); });
  } else {
    tree_.SetSortDeferred(sort, 0, deferred);
  }
  if (deferred.empty()) {
    emit sortApplied();
  } else {
    StartSortJob(std::move(deferred));
  }
}

size_t FolderTreeItemModel::ChildCountOf(TreeNodeId id) const {
  if (!tree_.ChildrenBuilt(id) && tree_.BuildChildrenDeferred(id, async_build_threshold_)) {
    // Shown in the order of the records for now; the worker's order follows as a layout
    // change. The job starts from the event loop, so the rows are laid out and painted first.
    waiting_.push_back(id);
    PostWaitingSort();
  }
  return tree_.ChildCount(id);
}

void FolderTreeItemModel::PostWaitingSort() const {
  // A timer, not a posted call: the view's pending paint goes first, and so do timers that
  // were due before (the job's snapshot of the keys is not added to the expansion's stall).
  start_timer_->start();
}

void FolderTreeItemModel::StartWaitingSort() {
  if (job_ == nullptr && !waiting_.empty()) StartSortJob(std::exchange(waiting_, {}));
}

void FolderTreeItemModel::StartSortJob(std::vector<TreeNodeId> parents) {
  auto job = std::make_shared<SortJob>();
  job->generation = generation_;
  job->descending = tree_.Sort().descending;
  job->keys.resize(parents.size());
  for (size_t i = 0; i < parents.size(); ++i) tree_.SnapshotChildKeys(parents[i], job->keys[i]);
  job->parents = std::move(parents);
  job_ = job;
  sort_job_ = sorter_.Run(
      [job](std::stop_token) {
        try {
          for (std::vector<TreeSortKey>& keys : job->keys) {
            SortTreeSortKeys(keys, job->descending, &job->cancelled);
            std::vector<TreeNodeId> order(keys.size());
            for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].id;
            job->orders.push_back(std::move(order));
            std::vector<TreeSortKey>().swap(keys);
          }
        } catch (const TreeSortCancelled&) {
          // A newer sort or a reset wants the tree; it stops this job.
        }
        job->worked.store(true);
        job->worked.notify_all();
      },
      [this, job] { FinishSort(job); });
}

void FolderTreeItemModel::WaitForSortWorker() {
  if (job_) job_->worked.wait(false);
}

void FolderTreeItemModel::CancelSort() {
  if (job_) job_->cancelled = true;
  sorter_.Stop(sort_job_);
  job_.reset();
  // Lists still waiting for their order are either forgotten (a reset) or sorted by the
  // caller's new sort with every other built list.
  waiting_.clear();
}

void FolderTreeItemModel::FinishSort(const std::shared_ptr<SortJob>& job) {
  // A result of an earlier tree or sort: the ids it holds may name other nodes by now.
  if (job != job_ || job->generation != generation_ || job->cancelled) return;
  job_.reset();
  ChangeLayout([&] {
    for (size_t i = 0; i < job->parents.size(); ++i) {
      tree_.ApplyChildOrder(job->parents[i], job->orders[i]);
    }
  });
  emit sortApplied();
  // Lists built while this job ran.
  if (!waiting_.empty()) PostWaitingSort();
}

// ---- Nodes and indexes

TreeNodeId FolderTreeItemModel::NodeId(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return kNoTreeNode;
  return static_cast<TreeNodeId>(index.internalId());
}

QModelIndex FolderTreeItemModel::IndexOf(TreeNodeId id, int column) const {
  if (id == kNoTreeNode || id >= tree_.NodeCount()) return {};
  return createIndex(static_cast<int>(tree_.Row(id)), column, static_cast<quintptr>(id));
}

std::optional<TTreeNodeData> FolderTreeItemModel::NodeData(const QModelIndex& index) const {
  TreeNodeId id = NodeId(index);
  if (id == kNoTreeNode) return std::nullopt;
  return tree_.Data(id);
}

QModelIndex FolderTreeItemModel::FindNodeByPath(const QString& path, bool file_group) {
  const std::u16string wanted = path.toStdU16String();
  for (size_t top = 0; top < tree_.TopLevelCount(); ++top) {
    TreeNodeId node = tree_.TopLevel(top);
    const TMFT_RECORD* root = tree_.Data(node).Record;
    const std::u16string root_path = GetRecordPath(root);
    const char16_t separator = PathSeparatorForRoot(root->Name());
    if (wanted.compare(0, root_path.size(), root_path) != 0) continue;
    size_t pos = root_path.size();
    if (pos < wanted.size() && root_path.back() != separator) {
      if (wanted[pos] != separator) continue;  // "/data" is no ancestor of "/database"
      ++pos;
    }
    // One name after the other; a file may sit below its folder's file-group entry. A name
    // matches exactly first; only when no child has exactly that name, the first one equal
    // after folding (a case-sensitive file system may hold "A" and "a" side by side).
    while (node != kNoTreeNode && pos < wanted.size()) {
      size_t end = wanted.find(separator, pos);
      if (end == std::u16string::npos) end = wanted.size();
      const std::u16string_view name(wanted.data() + pos, end - pos);
      pos = end + 1;
      TreeNodeId found = kNoTreeNode;
      TreeNodeId folded = kNoTreeNode;
      TreeNodeId group = kNoTreeNode;
      auto consider = [&](TreeNodeId child) {
        const RecordName child_name = tree_.Record(child)->Name();
        if (child_name == name) {
          found = child;
        } else if (folded == kNoTreeNode && CompareFoldedNames(child_name, name) == 0) {
          folded = child;
        }
      };
      for (size_t row = 0, n = ChildCountOf(node); row < n && found == kNoTreeNode; ++row) {
        TreeNodeId child = tree_.Child(node, row);
        if (tree_.IsFileGroup(child)) {
          group = child;
        } else {
          consider(child);
        }
      }
      for (size_t row = 0, n = group == kNoTreeNode ? 0 : ChildCountOf(group);
           row < n && found == kNoTreeNode; ++row) {
        consider(tree_.Child(group, row));
      }
      node = found != kNoTreeNode ? found : folded;
    }
    if (node == kNoTreeNode) return {};
    if (!file_group) return IndexOf(node);
    for (size_t row = 0, n = ChildCountOf(node); row < n; ++row) {
      TreeNodeId child = tree_.Child(node, row);
      if (tree_.IsFileGroup(child)) return IndexOf(child);
    }
    return {};
  }
  return {};
}

QString FolderTreeItemModel::PathOf(const QModelIndex& index) const {
  const std::optional<TTreeNodeData> data = NodeData(index);
  if (!data) return {};
  return ToQString(GetRecordPath(data->IsFileGroup ? data->ParentRecord : data->Record));
}

// ---- QAbstractItemModel

QModelIndex FolderTreeItemModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= kTreeColumnCount) return {};
  if (!parent.isValid()) {
    if (static_cast<size_t>(row) >= tree_.TopLevelCount()) return {};
    return createIndex(row, column, static_cast<quintptr>(tree_.TopLevel(row)));
  }
  TreeNodeId id = NodeId(parent);
  if (id == kNoTreeNode || parent.column() != 0) return {};
  if (static_cast<size_t>(row) >= ChildCountOf(id)) return {};
  return createIndex(row, column, static_cast<quintptr>(tree_.Child(id, row)));
}

QModelIndex FolderTreeItemModel::parent(const QModelIndex& child) const {
  TreeNodeId id = NodeId(child);
  if (id == kNoTreeNode) return {};
  return IndexOf(tree_.Parent(id));
}

int FolderTreeItemModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(tree_.TopLevelCount());
  TreeNodeId id = NodeId(parent);
  if (id == kNoTreeNode || parent.column() != 0) return 0;
  return static_cast<int>(ChildCountOf(id));
}

int FolderTreeItemModel::columnCount(const QModelIndex&) const {
  return kTreeColumnCount;
}

bool FolderTreeItemModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return tree_.TopLevelCount() > 0;
  TreeNodeId id = NodeId(parent);
  if (id == kNoTreeNode || parent.column() != 0) return false;
  return tree_.HasChildren(id);
}

Qt::ItemFlags FolderTreeItemModel::flags(const QModelIndex& index) const {
  // Asked of every row whenever a view lays out its rows: reads one bit per node.
  TreeNodeId id = NodeId(index);
  if (id == kNoTreeNode) return Qt::NoItemFlags;
  // Drag-enabled so that a press on a selected row keeps the selection for a drag out.
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if (tree_.IsLeaf(id)) flags |= Qt::ItemNeverHasChildren;
  return flags;
}

QVariant FolderTreeItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kTreeColumnCount) return {};
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(_(kCaptions[section]));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(
          (RightAligned(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::InitialSortOrderRole:
      // The order a click on another column starts with.
      return HeaderClickSort({-1, false}, section).descending ? Qt::DescendingOrder
                                                              : Qt::AscendingOrder;
    default:
      return {};
  }
}

QVariant FolderTreeItemModel::data(const QModelIndex& index, int role) const {
  TreeNodeId id = NodeId(index);
  if (id == kNoTreeNode) return {};
  // Asked many times per painted row: the depth and date of the node's data are worked
  // out only for the roles that show them.
  const TMFT_RECORD& r = *tree_.Record(id);
  const bool file_group = tree_.IsFileGroup(id);
  switch (role) {
    case Qt::DisplayRole:
      return DisplayText(id, index.column());
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(
          (RightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::DecorationRole:
      return index.column() == kColFolder ? Decoration(id) : QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
      if (IsChangeColumn(index.column())) {
        const QString note = ChangeNote(tree_.Data(id));
        if (!note.isEmpty()) return note;
      }
      const QString note = ToQString(ScanMarkNote(sources_, r));
      return note.isEmpty() ? QVariant() : QVariant(note);
    }
    case Qt::AccessibleTextRole: {
      const QString text = DisplayText(id, index.column());
      const QString note =
          index.column() == kColFolder ? ToQString(ScanMarkNote(sources_, r)) : QString();
      return note.isEmpty() ? text : text + QStringLiteral(", ") + note;
    }
    case kPercentRole:
      return tree_.PercentOfParent(id, tree_.Sort().column == kColAllocated);
    case kDepthRole:
      return tree_.Data(id).Depth;
    case kFileGroupRole:
      return file_group;
    case kDeletedRole:
      return r.Deleted;
    // Scan roots and file-group entries show no attributes: a volume's root carries
    // "hidden" and would read as greyed out, and a group entry only copies its folder's.
    case kHiddenRole:
      return ShowsAttributes(id, file_group) && (r.DOSAttrib & FILE_ATTRIBUTE_HIDDEN) != 0;
    case kCompressedRole:
      return ShowsAttributes(id, file_group) && (r.DOSAttrib & FILE_ATTRIBUTE_COMPRESSED) != 0;
    case kDoNotCountRole:
      return r.DoNotCountFlag;
    case kFolderRole:
      return !file_group && r.IsDirectory();
    case kRecordRole:
      return QVariant::fromValue(reinterpret_cast<quintptr>(&r));
    case kChangeSignRole: {
      if (!IsChangeColumn(index.column())) return 0;
      const std::optional<RecordChange> change = NodeChange(tree_.Data(id), tree_.Changes());
      if (!change || !change->compared) return 0;
      const int64_t value = ChangeValue(*change, index.column());
      return value > 0 ? 1 : value < 0 ? -1 : 0;
    }
    default:
      return {};
  }
}

QVariant FolderTreeItemModel::Decoration(TreeNodeId id) const {
  if (icons_ == nullptr) return {};
  const TMFT_RECORD* record = tree_.Record(id);
  if (record->NotRead() && !tree_.IsFileGroup(id)) return icons_->NotReadIcon();
  if (tree_.Parent(id) == kNoTreeNode) return icons_->DriveIcon();
  if (tree_.IsFileGroup(id)) return icons_->FileIcon();
  if (record->IsDirectory()) return icons_->FolderIcon();
  return icons_->IconFor(ToQString(ExtensionKey(record->Name())));
}

QString FolderTreeItemModel::DisplayText(TreeNodeId id, int column) const {
  const TTreeNodeData node = tree_.Data(id);
  const TMFT_RECORD& r = *node.Record;
  const bool top = tree_.Parent(id) == kNoTreeNode;
  const bool counts = r.IsDirectory();  // folders and file-group entries
  switch (column) {
    case kColFolder: {
      if (node.IsFileGroup) {
        const int32_t files = r.SubFoldersNumFiles();
        return QStringLiteral("[%1 %2 %3]")
            .arg(ToQString(FormatCount(files, size_format_.number)),
                 ToQString(files == 1 ? _("文件在    ") : _("文件在     ")),
                 ToQString(GetRecordPath(node.ParentRecord)));
      }
      if (top) {
        auto it = root_texts_.constFind(node.Record);
        return it != root_texts_.constEnd() ? *it : ToQString(GetRecordPath(node.Record));
      }
      return ToQString(r.Name());
    }
    case kColPercent:
      return ToQString(
          FormatPercent(tree_.PercentOfParent(id, tree_.Sort().column == kColAllocated),
                        size_format_.decimals, size_format_.number));
    case kColSize:
      return ToQString(LowerBoundText(r, FormatSize(ShownSize(r), size_format_)));
    case kColAllocated: {
      std::string text = FormatSize(ShownAllocated(r), size_format_);
      if (r.DoNotCountFlag) text = "(" + text + ")";
      return ToQString(LowerBoundText(r, std::move(text)));
    }
    case kColFiles:
      return counts ? ToQString(LowerBoundText(
                          r, FormatCount(r.SubFoldersNumFiles(), size_format_.number)))
                    : QString();
    case kColFolders:
      return counts ? ToQString(LowerBoundText(
                          r, FormatCount(r.SubFoldersNumDirs(), size_format_.number)))
                    : QString();
    case kColItems:
      return counts ? ToQString(LowerBoundText(
                          r, FormatCount(static_cast<int64_t>(r.SubFoldersNumFiles()) +
                                             r.SubFoldersNumDirs(),
                                         size_format_.number)))
                    : QString();
    case kColModified:
      return date_text_(node.IsFileGroup ? node.NodeDate : r.ModifiedDate);
    case kColAttributes:
      return ShowsAttributes(id, node.IsFileGroup) ? ToQString(AttributeLetters(r.DOSAttrib))
                                                   : QString();
    case kColSizeChange:
    case kColAllocatedChange:
    case kColFilesChange:
      return ChangeText(node, column);
    default:
      return {};
  }
}

QString FolderTreeItemModel::ChangeText(const TTreeNodeData& node, int column) const {
  const std::optional<RecordChange> change = NodeChange(node, tree_.Changes());
  if (!change || !change->compared) return {};
  const int64_t value = ChangeValue(*change, column);
  // A file's count of files changes only when it is new (its row shows no counts).
  if (column == kColFilesChange && !node.IsFileGroup && !node.Record->IsDirectory() && value == 0) {
    return {};
  }
  std::string text = column == kColFilesChange ? FormatCountChange(value, size_format_.number)
                                               : FormatSizeChange(value, size_format_);
  // The sums of a folder with a part that was not compared leave that part out.
  if (change->partial) text = "\u2248 " + text;
  return ToQString(text);
}

QString FolderTreeItemModel::ChangeNote(const TTreeNodeData& node) const {
  const std::optional<RecordChange> change = NodeChange(node, tree_.Changes());
  if (!change) return {};
  if (!change->compared) {
    return Tr("Not compared: one of the two scans could not read this folder.");
  }
  if (change->partial) {
    return Tr("About: a part of this folder that one of the scans could not read is left out.");
  }
  return {};
}

void FolderTreeItemModel::SetChanges(std::shared_ptr<const ScanComparison> changes) {
  const bool had = HasChanges();
  tree_.SetChanges(std::move(changes));
  const TreeSort sort = tree_.Sort();
  if (IsChangeColumn(sort.column)) {
    // Sorted by a change: the order follows the new values (all 0 without a comparison, so
    // the names decide while a rescan waits to be compared again).
    tree_.ForgetOrder();
    SetSort(sort);
  }
  if (had || HasChanges()) {
    emit headerDataChanged(Qt::Horizontal, kColSizeChange, kColFilesChange);
    emit repaintRequested();
  }
}

}  // namespace quarvel
