// The folder tree as a Qt item model: rows, texts and flags of the core FolderTreeModel, which
// this model owns (reach it through Tree() for walks and exports; change the tree only
// through this model, so views hear about it).
//
// Every index carries its TreeNodeId as internalId, so index() and parent() are array
// lookups in the core's stored children and rows, never a search among siblings. Children
// are built when a view first asks for their count (rowCount); hasChildren builds nothing.
//
// Sorting: a tree of fewer built nodes than AsyncSortThreshold() is re-sorted at once. In a
// larger one the built child lists are sorted on a worker thread from a snapshot of their
// keys (until then they keep their previous order); the new order is applied later on this
// thread as one layout change, unless the tree changed in between (a reset or another
// sort), in which case the result is dropped. A long child list being built for the first
// time goes the same way: its rows appear at once in the order of the records and take
// their sorted order when the worker is done, so expanding a huge folder never waits for
// the sort. The worker reads the records' names: reset this model
// (Load, LoadRoots or Clear) before the records it shows are freed; a reset stops the worker first.
//
// Folders a scan did not read completely (scan_marks.h) show it: a warning icon on a folder
// that was not read, "≥ " before every total that is a lower bound, and a short note (why)
// as the row's tooltip, accessible description, and part of the Folder column's accessible
// text.
#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QLocale>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/views/folder_tree_model.h"
#include "core/views/format.h"
#include "gui/session/job_runner.h"
#include "gui/system/date_time_text.h"

namespace quarvel {

class FileIconCache;
class TNTFS_FILES;

class FolderTreeItemModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // Values for the delegate besides the display texts.
  enum Role : int {
    kPercentRole = Qt::UserRole + 1,  // double: share of the parent, 0..100
    kDepthRole,                       // int: TTreeNodeData::Depth
    kFileGroupRole,                   // bool: a file-group entry
    kDeletedRole,                     // bool: the record was deleted since the scan
    kHiddenRole,                      // bool: hidden attribute
    kCompressedRole,                  // bool: compressed attribute
    kDoNotCountRole,                  // bool: a further hard link, shown with its own sizes
    kFolderRole,                      // bool: a folder (not a file-group entry)
    kRecordRole,                      // quintptr: the const TMFT_RECORD* shown
    kChangeSignRole,                  // int: -1, 0 or +1, the sign of a change column's value
  };

  explicit FolderTreeItemModel(QObject* parent = nullptr);
  ~FolderTreeItemModel() override;

  FolderTreeModel& Tree() { return tree_; }
  const FolderTreeModel& Tree() const { return tree_; }

  // ---- Contents (each a model reset)
  // Rebuilds the tree from the sources after a scan; see FolderTreeModel::Load. The sources
  // also give the reasons of their scan marks, until the next reset.
  bool Load(const std::vector<TNTFS_FILES*>& sources, std::string* error = nullptr);
  void LoadRoots(const std::vector<PMFT_RECORD>& roots);
  void Clear();
  void SetFileGroupsEnabled(bool enabled) { tree_.SetFileGroupsEnabled(enabled); }
  // After the sources' sizes were recomputed: group records take the new totals, views
  // repaint.
  void RefreshValues();

  // ---- Presentation
  void SetSizeFormat(const SizeFormat& format);
  const SizeFormat& GetSizeFormat() const { return size_format_; }
  // Locale of the date and time texts (the system's by default).
  void SetLocale(const QLocale& locale);
  // Text shown for a scan root instead of its path (the source list's entry of a drive).
  void SetRootText(const TMFT_RECORD* root, const QString& text);
  // Icons of the Folder column; none without a cache.
  void SetIconCache(FileIconCache* icons);

  // ---- Comparison with an earlier scan
  // The comparison the change columns show (nullptr: none, the columns stay empty). A sort
  // by a change column sorts anew by the new values.
  void SetChanges(std::shared_ptr<const ScanComparison> changes);
  bool HasChanges() const { return tree_.Changes() != nullptr; }

  // ---- Sorting
  void SetSort(TreeSort sort);
  TreeSort Sort() const { return tree_.Sort(); }
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // Below this many built nodes a re-sort happens at once.
  void SetAsyncSortThreshold(size_t nodes) { async_threshold_ = nodes; }
  size_t AsyncSortThreshold() const { return async_threshold_; }
  // A child list of more than this many children is shown in the order of the records
  // when it is first built and sorted on the worker; shorter ones are sorted at once.
  void SetAsyncBuildThreshold(size_t children) { async_build_threshold_ = children; }
  // Whether a worker's order is still to be applied.
  bool SortPending() const { return job_ != nullptr || !waiting_.empty(); }
  // Blocks until the worker has finished sorting; its result is applied (or dropped) when
  // the event loop delivers it.
  void WaitForSortWorker();

  // ---- Nodes and indexes
  TreeNodeId NodeId(const QModelIndex& index) const;
  QModelIndex IndexOf(TreeNodeId id, int column = 0) const;
  // The node of a full path as GetRecordPath gives it (for a file-group entry: its folder's
  // path and file_group true), building the children along the way; invalid when absent.
  QModelIndex FindNodeByPath(const QString& path, bool file_group = false);
  // The full path of a node (a file-group entry: its folder's).
  QString PathOf(const QModelIndex& index) const;
  std::optional<TTreeNodeData> NodeData(const QModelIndex& index) const;

  // ---- QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // Texts or colours changed without a change of rows: repaint the views.
  void repaintRequested();
  // The sibling order changed (at once or when a worker's order was applied).
  void sortApplied();

 private:
  struct SortJob;

  QString DisplayText(TreeNodeId id, int column) const;
  QString ChangeText(const TTreeNodeData& node, int column) const;
  // Why a change cell tells less than it seems (not compared, a part left out); empty else.
  QString ChangeNote(const TTreeNodeData& node) const;
  // Attribute letters and colours belong to the records below the scan roots, never to a
  // root or a file-group entry.
  bool ShowsAttributes(TreeNodeId id, bool file_group) const {
    return !file_group && tree_.Parent(id) != kNoTreeNode;
  }
  QVariant Decoration(TreeNodeId id) const;
  void BeginTreeReset();
  void CancelSort();
  // Number of children, building them first (long lists unsorted, see
  // SetAsyncBuildThreshold).
  size_t ChildCountOf(TreeNodeId id) const;
  // Starts a job for the waiting lists from the event loop, once no other job runs.
  void PostWaitingSort() const;
  void StartWaitingSort();
  void StartSortJob(std::vector<TreeNodeId> parents);
  void FinishSort(const std::shared_ptr<SortJob>& job);
  // Layout change around `change`, keeping persistent indexes on their nodes.
  template <typename Change>
  void ChangeLayout(Change change);

  // The tree is built lazily from const accessors too (rowCount, index).
  mutable FolderTreeModel tree_;
  SizeFormat size_format_;
  DateTimeText date_text_;
  QHash<const TMFT_RECORD*, QString> root_texts_;
  std::vector<TNTFS_FILES*> sources_;  // of the last Load: the reasons of the scan marks
  FileIconCache* icons_ = nullptr;

  size_t async_threshold_ = 20000;
  size_t async_build_threshold_ = 20000;
  mutable std::vector<TreeNodeId> waiting_;  // built unsorted, for the next job
  QTimer* start_timer_;                      // starts the job of the waiting lists
  uint64_t generation_ = 0;                  // changes with every reset and sort
  std::shared_ptr<SortJob> job_;
  // Sorts long child lists; they hold copies of the keys and read no more of the records
  // than their names, which stay as they are while the records live (the model is cleared
  // before a scan frees them).
  JobRunner sorter_;
  JobId sort_job_ = kNoJob;
};

}  // namespace quarvel
