// File operations of the result views: open, file manager, terminal, paths and file items
// on the clipboard, properties, delete, the visible tree as text, the context menu, drags
// out of the views and scan results dropped on the window. They act on the paths of the
// selected records; nothing here changes the scan results (removals arrive through the
// change monitors).
#include <sys/stat.h>

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <map>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTabWidget>

#include "core/app/elevation.h"
#include "core/export/visible_tree_text.h"
#include "core/model/source_kinds.h"
#include "core/platform/paths.h"
#include "core/views/selected_paths.h"
#include "gui/dialogs/properties_dialog.h"
#include "gui/fileops/desktop_launcher.h"
#include "gui/fileops/file_clipboard.h"
#include "gui/fileops/file_delete.h"
#include "gui/fileops/file_drag.h"
#include "gui/fileops/item_path.h"
#include "gui/fileops/open_with.h"
#include "gui/search/file_list_model.h"
#include "gui/search/file_search_page.h"
#include "gui/system/elevated_relaunch.h"
#include "gui/system/qt_text.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/window/main_window.h"

namespace quarvel {

namespace {

// The source-list kind a dropped file is scanned as, if any.
std::optional<SourceEntryKind> DroppedFileKind(const QByteArray& file_name) {
  struct stat st {};
  if (::stat(file_name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const QString suffix = QString::fromUtf8(file_name.mid(file_name.lastIndexOf('.') + 1)).toLower();
  if (suffix == QLatin1String("mft")) return kSourceKindMftFile;
  if (suffix == QLatin1String("csv") || suffix == QLatin1String("tsv") ||
      suffix == QLatin1String("json")) {
    return kSourceKindCsvFile;  // JSON tree exports are read like file lists
  }
  return std::nullopt;
}

// The first local file of a drop, by its bytes (the URL's percent-encoding is undone as bytes,
// so a name that is not UTF-8 stays exact).
QByteArray FirstDroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    const QByteArray path = NativePathOfFileUrl(url.toEncoded());
    if (!path.isEmpty()) return path;
  }
  return {};
}

}  // namespace

void TfrmQuarvelMain::CreateFileOperations() {
  launcher_ = new DesktopLauncher(this);
  deleter_ = new FileDeleter(this);
  // A double click opens the item, as Enter does, while the tweak allows it. On a folder of
  // the tree it only expands or collapses it, as the view does by itself.
  connect(vst, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    const std::optional<TTreeNodeData> node = tree_model_->NodeData(index);
    if (!enable_double_click_open_ || !node || node->IsFileGroup || node->Record == nullptr ||
        node->Record->IsDirectory()) {
      return;
    }
    actOpenExecute();
  });
  connect(file_page_, &FileSearchPage::openRequested, this, [this](const TMFT_RECORD*) {
    if (enable_double_click_open_) actOpenExecute();
  });
  // The tree marks what the deletion removed, whether or not a monitor reports it too (a
  // second report of the same item changes nothing).
  connect(deleter_, &FileDeleter::finished, this, [this](const DeleteOutcome& outcome) {
    std::map<std::string, std::vector<std::string>> names_by_folder;
    for (const QByteArray& path : outcome.removed_paths) {
      names_by_folder[NativeFolderOf(path).toStdString()].push_back(
          NativeNameOf(path).toStdString());
    }
    for (const auto& [folder, names] : names_by_folder) {
      FolderRemovals(delete_generation_, folder, names);
    }
  });
  auto on = [this](Act act, void (TfrmQuarvelMain::*handler)()) {
    connect(A(act), &QAction::triggered, this, handler);
  };
  on(Act::kOpen, &TfrmQuarvelMain::actOpenExecute);
  on(Act::kExplorerHere, &TfrmQuarvelMain::actExplorerHereExecute);
  on(Act::kCommandPromptHere, &TfrmQuarvelMain::actCommandPromptHereExecute);
  on(Act::kCopyPath, &TfrmQuarvelMain::actCopyPathExecute);
  on(Act::kProperties, &TfrmQuarvelMain::actPropertiesExecute);
  on(Act::kCopy, &TfrmQuarvelMain::actCopyExecute);
  on(Act::kCut, &TfrmQuarvelMain::actCutExecute);
  on(Act::kDeleteRecycle, &TfrmQuarvelMain::actDeleteRecycleExecute);
  on(Act::kDeleteNoRecycle, &TfrmQuarvelMain::actDeleteNoRecycleExecute);
  on(Act::kExportVisible, &TfrmQuarvelMain::actExportVisibleExecute);
  on(Act::kNewInstance, &TfrmQuarvelMain::NewInstance1Click);
  // Enter and Delete act on the views only, never while an edit box has the focus. On the
  // treemap Enter is the map's own key: it zooms into the tile.
  for (QWidget* view : std::initializer_list<QWidget*>{vst, file_page_->View(), treemap_}) {
    if (view != treemap_) view->addAction(A(Act::kOpen));
    for (Act act : {Act::kDeleteRecycle, Act::kDeleteNoRecycle}) view->addAction(A(act));
  }

  // The context menus of the views and the treemap.
  vst->setContextMenuPolicy(Qt::CustomContextMenu);
  disconnect(vst, &QWidget::customContextMenuRequested, nullptr, nullptr);
  connect(vst, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    ShowShellContextMenu(vst->viewport()->mapToGlobal(pos), false);
  });
  connect(file_page_, &FileSearchPage::contextMenuRequested, this,
          [this](const QPoint& global_pos) { ShowShellContextMenu(global_pos, false); });
  connect(treemap_, &TreemapView::contextMenuRequested, this,
          [this](const QPoint& global_pos) { ShowShellContextMenu(global_pos, true); });

  // Drags out of the views carry the selected items as files: never items of a device, whose
  // paths no file manager can reach, and items that may not be changed only as a copy.
  auto drag_data = [this]() -> FileDragData {
    const ItemAccess access = SelectionLimit().access;
    if (access == ItemAccess::kNoDesktop) return {};
    const std::vector<ItemPath> items = ItemPathsOf(CollectSelected({}));
    if (items.empty()) return {};
    return {MakeFileMimeData(items, false).release(), access == ItemAccess::kFull};
  };
  tree_drag_ = new FileDragSource(vst, drag_data);
  list_drag_ = new FileDragSource(file_page_->View(), drag_data);
  ApplyDragDropSetting();
  WatchKeysForLimitedItems();
  connect(file_page_, &FileSearchPage::selectionSummaryChanged, this,
          [this] { UpdateItemActions(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { UpdateItemActions(); });

  setAcceptDrops(true);
  timDoDragDrop = new QTimer(this);
  timDoDragDrop->setObjectName(QStringLiteral("timDoDragDrop"));
  timDoDragDrop->setSingleShot(true);
  timDoDragDrop->setInterval(10);
  connect(timDoDragDrop, &QTimer::timeout, this, [this] { actScanExecute(ScanTrigger::kDrop); });
}

void TfrmQuarvelMain::ApplyDragDropSetting() {
  if (tree_drag_ == nullptr) return;
  tree_drag_->SetEnabled(enable_drag_drop_);
  list_drag_->SetEnabled(enable_drag_drop_);
}

bool TfrmQuarvelMain::AcceptsDrop(const QMimeData* data) {
  // Rows dragged out of this window's own views are never dropped back onto it.
  return !FileDragSource::Dragging() && !FirstDroppedFile(data).isEmpty();
}

void TfrmQuarvelMain::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsDrop(event->mimeData())) event->acceptProposedAction();
}

void TfrmQuarvelMain::dragMoveEvent(QDragMoveEvent* event) {
  if (AcceptsDrop(event->mimeData())) event->acceptProposedAction();
}

void TfrmQuarvelMain::dropEvent(QDropEvent* event) {
  if (!AcceptsDrop(event->mimeData())) return;
  event->acceptProposedAction();
  DoDragDropFilename(FirstDroppedFile(event->mimeData()));
}

void TfrmQuarvelMain::DoDragDropFilename(const QByteArray& file_name) {
  // Only while no scan runs (the Scan button is there to press).
  if (ScanInProgress() || !btnScan->isEnabled() || !btnScan->isVisible()) return;
  const std::optional<SourceEntryKind> kind = DroppedFileKind(file_name);
  if (!kind) return;
  for (int i = 0; i < cbDrive->count(); ++i) {
    if (EntryKindAt(i) != *kind) continue;
    cbDrive->setCurrentIndex(i);
    DragDropFilename = file_name;
    timDoDragDrop->start();
    return;
  }
}

// ---- Selection

bool TfrmQuarvelMain::TreePageActive() const {
  return PageControl1->currentWidget() == tsTree;
}

std::vector<SelectedEntry> TfrmQuarvelMain::CollectSelected(const SelectOptions& options) {
  if (!session_->Loaded() || ScanInProgress()) return {};
  if (TreePageActive()) {
    std::vector<TreeNodeId> ids;
    for (const QModelIndex& index : vst->selectionModel()->selectedRows(0)) {
      ids.push_back(tree_model_->NodeId(index));
    }
    return CollectTreeSelection(tree_model_->Tree(), ids, options);
  }
  std::vector<SelectedItem> items;
  for (const TMFT_RECORD* record : file_page_->SelectedRecords()) {
    items.push_back({const_cast<PMFT_RECORD>(record), false, nullptr});
  }
  return CollectSelectedPaths(items, options);
}

bool TfrmQuarvelMain::ConfirmOpenMany(OpenManyKind kind, qsizetype count) {
  const std::optional<QString> question = OpenManyQuestion(kind, count);
  return !question || MessageDlg(*question, QMessageBox::Question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// ---- Commands

void TfrmQuarvelMain::actOpenExecute() {
  if (RefuseSelectedItems(Act::kOpen)) return;
  const QByteArrayList paths = NativePaths(ItemPathsOf(CollectSelected({})));
  if (paths.isEmpty() || !ConfirmOpenMany(OpenManyKind::kOpen, paths.size())) return;
  if (!launcher_->OpenPaths(paths)) {
    MessageDlg(Tr("The item could not be opened."), QMessageBox::Warning, QMessageBox::Ok);
  }
}

void TfrmQuarvelMain::actExplorerHereExecute() {
  if (RefuseSelectedItems(Act::kExplorerHere)) return;
  if (!A(Act::kExplorerHere)->isEnabled()) return;
  const std::vector<ExploreGroup> groups =
      GroupForExplore(NativePaths(ItemPathsOf(CollectSelected({}))));
  if (groups.empty() || !ConfirmOpenMany(OpenManyKind::kExplore, std::ssize(groups))) return;
  launcher_->Explore(groups);
}

void TfrmQuarvelMain::actCommandPromptHereExecute() {
  if (RefuseSelectedItems(Act::kCommandPromptHere)) return;
  if (!A(Act::kCommandPromptHere)->isEnabled()) return;
  SelectOptions folders;
  folders.parent_folder_for_files = true;
  const QByteArrayList paths = NativePaths(ItemPathsOf(CollectSelected(folders)));
  if (paths.isEmpty() || !ConfirmOpenMany(OpenManyKind::kTerminal, paths.size())) return;
  const QString error = launcher_->OpenTerminals(paths);
  if (!error.isEmpty()) MessageDlg(error, QMessageBox::Critical, QMessageBox::Ok);
}

void TfrmQuarvelMain::actCopyPathExecute() {
  if (!A(Act::kCopyPath)->isEnabled()) return;
  QStringList paths;
  for (const ItemPath& item : ItemPathsOf(CollectSelected({}))) {
    paths.append(ExactPathText(item.native));
  }
  if (!paths.isEmpty()) QApplication::clipboard()->setText(CopyPathText(paths));
}

void TfrmQuarvelMain::actPropertiesExecute() {
  if (RefuseSelectedItems(Act::kProperties)) return;
  const std::vector<SelectedEntry> entries = CollectSelected({});
  if (entries.empty()) return;
  std::vector<PropertiesItem> items;
  for (const SelectedEntry& entry : entries) {
    PropertiesItem item;
    item.path = QByteArray::fromStdString(entry.NativePath());
    if (entry.is_folder && entry.record != nullptr) {
      // What the scan found below the folder, so the dialog need not walk the disk.
      const TMFT_RECORD& r = *entry.record;
      item.totals = FolderTotals{r.SubFoldersTotSize(), r.SubFoldersTotSizeAlloc(),
                                 static_cast<uint64_t>(std::max(r.SubFoldersNumFiles(), 0)),
                                 static_cast<uint64_t>(std::max(r.SubFoldersNumDirs(), 0))};
    }
    items.push_back(std::move(item));
  }
  TfrmProperties dialog(items, this, size_format_);
  dialog.exec();
}

void TfrmQuarvelMain::CopyOrCut(bool cut) {
  if (RefuseSelectedItems(cut ? Act::kCut : Act::kCopy)) return;
  if (!A(cut ? Act::kCut : Act::kCopy)->isEnabled()) return;
  CopyFilesToClipboard(ItemPathsOf(CollectSelected({})), cut);
}

void TfrmQuarvelMain::DeleteSelection(bool to_trash) {
  if (deleter_->IsRunning() ||
      RefuseSelectedItems(to_trash ? Act::kDeleteRecycle : Act::kDeleteNoRecycle)) {
    return;
  }
  SelectOptions options;
  options.skip_nested = true;
  std::vector<DeleteItem> items;
  for (const SelectedEntry& entry : CollectSelected(options)) {
    DeleteItem item;
    item.path = ItemPathsOf({entry}).front();
    if (entry.record != nullptr) {
      const TMFT_RECORD& r = *entry.record;
      item.size = ShownSize(r);
      if (entry.is_folder) {
        item.item_count += static_cast<uint64_t>(std::max(r.SubFoldersNumFiles(), 0)) +
                           static_cast<uint64_t>(std::max(r.SubFoldersNumDirs(), 0));
      }
    }
    items.push_back(std::move(item));
  }
  if (items.empty()) return;
  deleter_->SetSizeFormat(size_format_);
  delete_generation_ = monitor_generation_;
  deleter_->Start(this, std::move(items), to_trash);
}

void TfrmQuarvelMain::actExportVisibleExecute() {
  if (!A(Act::kExportVisible)->isEnabled()) return;
  std::u16string text;
  if (TreePageActive()) {
    std::vector<TreeNodeId> ids;
    for (const QModelIndex& index : vst->selectionModel()->selectedRows(0)) {
      ids.push_back(tree_model_->NodeId(index));
    }
    text = VisibleTreeText(
        tree_model_->Tree(), ids,
        [this](TreeNodeId id) { return vst->isExpanded(tree_model_->IndexOf(id)); }, size_format_);
  } else {
    std::vector<ListTextRow> rows;
    const std::vector<const TMFT_RECORD*> selected = file_page_->SelectedRecords();
    QTreeView* list = file_page_->View();
    FileListModel* model = file_page_->Model();
    if (!selected.empty()) {
      for (const TMFT_RECORD* record : selected) rows.push_back({record, 0});
    } else {
      // Every visible row: the top rows and the duplicates of those expanded.
      for (int row = 0, n = model->rowCount(); row < n; ++row) {
        const QModelIndex top = model->index(row, 0);
        rows.push_back({model->RecordAt(top), 0});
        if (!list->isExpanded(top)) continue;
        for (int child = 0, c = model->rowCount(top); child < c; ++child) {
          rows.push_back({model->RecordAt(model->index(child, 0, top)), 1});
        }
      }
    }
    text = VisibleListText(rows, size_format_);
  }
  QApplication::clipboard()->setText(ToQString(text));
}

void TfrmQuarvelMain::OpenInNewInstances() {
  SelectOptions folders;
  folders.parent_folder_for_files = true;
  for (const QByteArray& path : NativePaths(ItemPathsOf(CollectSelected(folders)))) {
    std::vector<std::string> command = NewInstanceCommand(ExecutablePath());
    command.insert(command.end(), {"--", path.toStdString()});
    QString error;
    if (!StartDetachedCommand(command, &error)) {
      MessageDlg(error, QMessageBox::Critical, QMessageBox::Ok);
      return;
    }
  }
}

// ---- The context menu

void TfrmQuarvelMain::ShowShellContextMenu(const QPoint& global_pos, bool with_treemap_entries) {
  const std::vector<SelectedEntry> entries = CollectSelected({});
  if (entries.empty()) return;
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("puShellContext"));
  menu.setToolTipsVisible(true);  // a disabled entry says why
  const auto add = [&](Act act) { menu.addAction(A(act)); };
  // The program's entries first, in their fixed order.
  add(Act::kExplorerHere);
  add(Act::kCommandPromptHere);
  add(Act::kCopyPath);
  add(Act::kExport);
  add(Act::kExportVisible);
  // The program's own name as its entry, which opens each selected folder in a new window.
  QAction* quarvel = menu.addAction(Tr("Quarvel"));
  quarvel->setObjectName(QStringLiteral("mnuQuarvelHere"));
  connect(quarvel, &QAction::triggered, this, &TfrmQuarvelMain::OpenInNewInstances);
  if (with_treemap_entries) {
    menu.addSeparator();
    add(Act::kShowTreemap);
    add(Act::kShowAllocatedSize);
    add(Act::kShowFreeSpace);
    add(Act::kShowTreemapFilenames);
  }
  if (TreePageActive() && A(Act::kShowTreemap)->isChecked()) {
    menu.addSeparator();
    add(Act::kZoom);
    add(Act::kUnzoom);
  }
  // Then what the desktop offers for the items, including the commands the program carries
  // out itself (copy, cut, delete, properties).
  menu.addSeparator();
  add(Act::kOpen);
  // An application chosen here may change the files: refused wherever changes are.
  const ItemLimit limit = SelectionLimit();
  const bool open_with_refused = limit.access != ItemAccess::kFull;
  const QByteArrayList paths = NativePaths(ItemPathsOf(entries));
  QMenu* open_with = AddOpenWithMenu(
      &menu, open_with_refused ? QByteArrayList() : paths,
      [this](const QString& error) { MessageDlg(error, QMessageBox::Critical, QMessageBox::Ok); });
  if (open_with_refused) {
    open_with->setEnabled(false);
    open_with->menuAction()->setToolTip(limit.reason);
  }
  menu.addSeparator();
  add(Act::kCut);
  add(Act::kCopy);
  menu.addSeparator();
  add(Act::kDeleteRecycle);
  add(Act::kDeleteNoRecycle);
  menu.addSeparator();
  add(Act::kProperties);
  if (context_menu_hook_) {
    context_menu_hook_(&menu);
    return;
  }
  menu.exec(global_pos);
}

}  // namespace quarvel
