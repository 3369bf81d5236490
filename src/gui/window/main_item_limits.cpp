// Sources whose items the file operations may not reach, each with its reason:
// - items of a portable device: their paths name the device and its storages
//   ("Phone\Internal storage\DCIM\a.jpg"), which the desktop reaches through its own protocol,
//   not through such a path, so nothing that hands an item to the desktop or to the file
//   system works on them;
// - items of a scan opened from the scan history: they show what was there when it was
//   scanned, and the same path may now hold another file or none, so nothing that changes
//   files (cut, trash, delete, Open With, a drag that moves) acts on them.
// Files of the File View's largest changes that are gone count as device items: nothing on
// the disk answers to them. While the selection holds such an item the refused actions are
// disabled with the reason as their tooltip, and their keys show the reason. Copy Path (the
// text), the exports and a new window scanning the path still work.
#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <algorithm>
#include <unordered_map>

#include "core/model/ntfs_files.h"
#include "gui/search/file_search_page.h"
#include "gui/system/qt_text.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/window/main_window.h"

namespace quarvel {

namespace {

// The actions that change files on disk.
constexpr Act kChangingItemActions[] = {Act::kCut, Act::kDeleteRecycle, Act::kDeleteNoRecycle};

}  // namespace

TfrmQuarvelMain::ItemLimit TfrmQuarvelMain::ItemLimitOf(const TNTFS_FILES& source) const {
  if (source.FMTPDevMan != nullptr) return {ItemAccess::kNoDesktop, DeviceItemsReason()};
  if (scan_from_history_ && source.FSnapshotLoaded) {
    return {ItemAccess::kNoChanges,
            Tr("This scan was loaded from the scan history; its files are not touched.")};
  }
  return {};
}

bool TfrmQuarvelMain::Refuses(ItemAccess access, Act act) {
  switch (access) {
    case ItemAccess::kFull:
      return false;
    case ItemAccess::kNoChanges:
      return std::find(std::begin(kChangingItemActions), std::end(kChangingItemActions), act) !=
             std::end(kChangingItemActions);
    case ItemAccess::kNoDesktop:
      return std::find(std::begin(kDesktopItemActions), std::end(kDesktopItemActions), act) !=
             std::end(kDesktopItemActions);
  }
  return false;
}

TfrmQuarvelMain::ItemLimit TfrmQuarvelMain::SelectionLimit() {
  // While a worker changes the records (a filter, a load of the File View) the window may not
  // read them; the answer of the last look stands until the worker hands them back.
  if (!session_->WindowMayRead()) return selection_limit_;
  std::unordered_map<const TMFT_RECORD*, ItemLimit> limited_roots;
  if (session_->Loaded() && !ScanInProgress()) {
    for (const TNTFS_FILES* source : LoadedSources()) {
      if (source == nullptr || source->MFTRoot == nullptr) continue;
      ItemLimit limit = ItemLimitOf(*source);
      if (limit.access != ItemAccess::kFull) limited_roots.emplace(source->MFTRoot, limit);
    }
  }
  ItemLimit strictest;
  // Files of the largest changes that are gone are not on the disk: an action on the
  // selection would leave them out without a word.
  if (!TreePageActive() && file_page_->SelectedGoneFiles() > 0) {
    return {ItemAccess::kNoDesktop,
            Tr("The selection holds files that are no longer on the disk (removed since the "
               "earlier scan or since this scan), so it cannot be opened, shown in the file "
               "manager, copied, moved to the trash, deleted or shown with its properties. "
               "Select only files that are still there.")};
  }
  if (limited_roots.empty()) return strictest;  // the usual case: nothing to look at
  const auto take = [&](const TMFT_RECORD* record) {
    if (record == nullptr) return;
    auto it = limited_roots.find(TopOf(record));
    if (it != limited_roots.end() && it->second.access > strictest.access) strictest = it->second;
  };
  if (TreePageActive()) {
    for (const QModelIndex& index : vst->selectionModel()->selectedRows(0)) {
      const std::optional<TTreeNodeData> node = tree_model_->NodeData(index);
      if (node) take(node->IsFileGroup ? node->ParentRecord : node->Record);
    }
  } else {
    for (const TMFT_RECORD* record : file_page_->SelectedRecords()) take(record);
  }
  return strictest;
}

QString TfrmQuarvelMain::DeviceItemsReason() {
  return Tr(
      "The selection holds items of a portable device. The desktop reaches a device "
      "through its own connection, not through these paths, so they cannot be opened, "
      "shown in the file manager, copied, moved to the trash, deleted or shown with "
      "their properties from here. Open the device in the file manager instead.");
}

void TfrmQuarvelMain::UpdateItemActions() {
  const ItemLimit limit = SelectionLimit();
  // Nothing disabled, nothing to restore.
  if (limit.access == ItemAccess::kFull && selection_limit_.access == ItemAccess::kFull) return;
  selection_limit_ = limit;
  const bool has_results = tree_model_->rowCount() > 0;
  for (Act act : kDesktopItemActions) {
    // Open and Properties are never disabled otherwise; the others need a result.
    const bool always = act == Act::kOpen || act == Act::kProperties;
    const bool refused = Refuses(limit.access, act);
    A(act)->setEnabled(!refused && (always || has_results));
    A(act)->setToolTip(refused ? limit.reason : QString());
  }
}

bool TfrmQuarvelMain::RefuseSelectedItems(Act act) {
  const ItemLimit limit = SelectionLimit();
  if (!Refuses(limit.access, act)) return false;
  MessageDlg(limit.reason, QMessageBox::Information, QMessageBox::Ok);
  return true;
}

bool TfrmQuarvelMain::eventFilter(QObject* watched, QEvent* event) {
  // The key of an action disabled for the selected items would otherwise do nothing at all.
  if (event->type() == QEvent::KeyPress && selection_limit_.access != ItemAccess::kFull) {
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (Act act : kDesktopItemActions) {
      if (A(act)->isEnabled() || !A(act)->shortcuts().contains(pressed)) continue;
      if (RefuseSelectedItems(act)) return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmQuarvelMain::WatchKeysForLimitedItems() {
  for (QWidget* view : std::initializer_list<QWidget*>{vst, file_page_->View(),
                                                       file_page_->ChangesView(), treemap_}) {
    view->installEventFilter(this);
  }
}

}  // namespace quarvel
