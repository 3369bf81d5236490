// Items of a portable device in the result views. Their paths name the device and its storages
// ("Phone\Internal storage\DCIM\a.jpg"); the desktop reaches a device through its own protocol,
// not through such a path, so the operations that hand an item to the desktop or to the file
// system are disabled while the selection holds one, and say why. Copy Path (the text), the
// exports and a new window scanning the device path still work.
#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <unordered_set>

#include "core/model/ntfs_files.h"
#include "gui/search/file_search_page.h"
#include "gui/system/qt_text.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/window/main_window.h"

namespace quarvel {

bool TfrmQuarvelMain::SelectionOnPortableDevice() {
  // While a worker changes the records (a filter, a load of the File View) the window may not
  // read them; the answer of the last look stands until the worker hands them back.
  if (!session_->WindowMayRead()) return device_items_selected_;
  std::unordered_set<const TMFT_RECORD*> device_roots;
  if (session_->Loaded() && !ScanInProgress()) {
    for (const TNTFS_FILES* source : LoadedSources()) {
      if (source != nullptr && source->FMTPDevMan != nullptr && source->MFTRoot != nullptr) {
        device_roots.insert(source->MFTRoot);
      }
    }
  }
  if (device_roots.empty()) return false;  // the usual case: nothing to look at
  const auto on_device = [&](const TMFT_RECORD* record) {
    return record != nullptr && device_roots.count(TopOf(record)) != 0;
  };
  if (TreePageActive()) {
    for (const QModelIndex& index : vst->selectionModel()->selectedRows(0)) {
      const std::optional<TTreeNodeData> node = tree_model_->NodeData(index);
      if (node && on_device(node->IsFileGroup ? node->ParentRecord : node->Record)) return true;
    }
    return false;
  }
  for (const TMFT_RECORD* record : file_page_->SelectedRecords()) {
    if (on_device(record)) return true;
  }
  return false;
}

QString TfrmQuarvelMain::DeviceItemsReason() {
  return Tr(
      "The selection holds items of a portable device. The desktop reaches a device "
      "through its own connection, not through these paths, so they cannot be opened, "
      "shown in the file manager, copied, moved to the trash, deleted or shown with "
      "their properties from here. Open the device in the file manager instead.");
}

void TfrmQuarvelMain::UpdateDeviceItemActions() {
  const bool on_device = SelectionOnPortableDevice();
  if (!on_device && !device_items_selected_) return;  // nothing disabled, nothing to restore
  device_items_selected_ = on_device;
  const bool has_results = tree_model_->rowCount() > 0;
  for (Act act : kDesktopItemActions) {
    // Open and Properties are never disabled otherwise; the others need a result.
    const bool always = act == Act::kOpen || act == Act::kProperties;
    A(act)->setEnabled(!on_device && (always || has_results));
    A(act)->setToolTip(on_device ? DeviceItemsReason() : QString());
  }
}

bool TfrmQuarvelMain::RefuseDeviceItems() {
  if (!SelectionOnPortableDevice()) return false;
  MessageDlg(DeviceItemsReason(), QMessageBox::Information, QMessageBox::Ok);
  return true;
}

bool TfrmQuarvelMain::eventFilter(QObject* watched, QEvent* event) {
  // The key of an action disabled for device items would otherwise do nothing at all.
  if (event->type() == QEvent::KeyPress && device_items_selected_) {
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (Act act : kDesktopItemActions) {
      if (A(act)->isEnabled() || !A(act)->shortcuts().contains(pressed)) continue;
      RefuseDeviceItems();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmQuarvelMain::WatchKeysForDeviceItems() {
  for (QWidget* view : std::initializer_list<QWidget*>{vst, file_page_->View(), treemap_}) {
    view->installEventFilter(this);
  }
}

}  // namespace quarvel
