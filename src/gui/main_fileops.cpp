// File operations of the result views: drags out of the views, scan results dropped on the
// window, and the removal of items the change monitors report.
#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "core/model/source_kinds.h"
#include "gui/file_drag.h"
#include "gui/file_search_page.h"
#include "gui/folder_tree_view.h"
#include "gui/main_window.h"

namespace quarvel {

namespace {

// The source-list kind a dropped file is scanned as, or -1.
int DroppedFileKind(const QString& file_name) {
  const QFileInfo info(file_name);
  if (!info.isFile()) return -1;
  const QString suffix = info.suffix().toLower();
  if (suffix == QLatin1String("mft")) return kSourceKindMftFile;
  if (suffix == QLatin1String("csv") || suffix == QLatin1String("tsv")) return kSourceKindCsvFile;
  return -1;
}

QString FirstDroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

}  // namespace

void TfrmQuarvelMain::CreateFileOperations() {
  setAcceptDrops(true);
  timDoDragDrop = new QTimer(this);
  timDoDragDrop->setObjectName(QStringLiteral("timDoDragDrop"));
  timDoDragDrop->setSingleShot(true);
  timDoDragDrop->setInterval(10);
  connect(timDoDragDrop, &QTimer::timeout, this, [this] { actScanExecute(ScanTrigger::kDrop); });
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

void TfrmQuarvelMain::DoDragDropFilename(const QString& file_name) {
  // Only while no scan runs (the Scan button is there to press).
  if (scan_in_progress_ || !btnScan->isEnabled() || !btnScan->isVisible()) return;
  const int kind = DroppedFileKind(file_name);
  if (kind < 0) return;
  for (int i = 0; i < cbDrive->count(); ++i) {
    if (cbDrive->itemData(i).toInt() != kind) continue;
    cbDrive->setCurrentIndex(i);
    DragDropFilename = file_name;
    timDoDragDrop->start();
    return;
  }
}

}  // namespace quarvel
