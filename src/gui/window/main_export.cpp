// The window's exports: the file list of the active view as CSV/TSV and the file types table
// as CSV, each through a save dialog, written on a worker thread while the views wait.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "core/export/file_list_export.h"
#include "core/export/file_types_export.h"
#include "gui/search/file_search_page.h"
#include "gui/system/qt_text.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/types/file_types_model.h"
#include "gui/window/main_window.h"
#include "image/mime_describer.h"

namespace quarvel {

int TfrmQuarvelMain::MessageDlg(const QString& text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons) {
  if (message_handler_) return message_handler_(text, icon, buttons);
  QMessageBox box(icon, QStringLiteral("Quarvel"), text, buttons, this);
  return box.exec();
}

QString TfrmQuarvelMain::AskSaveFileName(const QString& caption, const QString& default_name,
                                         const QStringList& suffixes) {
  QStringList filters;
  for (const QString& suffix : suffixes) filters << QStringLiteral(".%1 (*.%1)").arg(suffix);
  // Any name at all: a name without an extension then stays as it was typed.
  const QString any_file = QStringLiteral("%1 (*)").arg(Tr("All files"));
  filters << any_file;
  QString chosen_filter;
  QString name = save_file_handler_ ? save_file_handler_(caption, default_name)
                                    : QFileDialog::getSaveFileName(
                                          this, caption, default_name, filters.join(";;"),
                                          &chosen_filter, QFileDialog::DontConfirmOverwrite);
  if (name.isEmpty()) return {};
  if (QFileInfo(name).suffix().isEmpty() && chosen_filter != any_file) {
    // The default extension, or the one of the chosen filter.
    const qsizetype index = filters.indexOf(chosen_filter);
    name += QLatin1Char('.') + suffixes.value(index < 0 ? 0 : index);
  }
  if (QFileInfo::exists(name) &&
      MessageDlg(Tr("文件已存在 - 覆盖?"), QMessageBox::Warning,
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return {};
  }
  return name;
}

void TfrmQuarvelMain::RunExport(std::function<bool(std::string&)> write, bool reads_records) {
  auto error = std::make_shared<std::string>();
  auto ok = std::make_shared<bool>(false);
  auto done = [this, error, ok] {
    QApplication::restoreOverrideCursor();
    if (*ok) {
      MessageDlg(Tr("导出完成."), QMessageBox::Information, QMessageBox::Ok);
    } else {
      MessageDlg(ToQString(*error), QMessageBox::Critical, QMessageBox::Ok);
    }
  };
  QApplication::setOverrideCursor(Qt::BusyCursor);
  if (!reads_records) {
    session_->Run([write = std::move(write), error, ok](std::stop_token) { *ok = write(*error); },
                  std::move(done));
    return;
  }
  // The export waits for its turn among the jobs over the records (a filter that runs, say).
  // What it was asked for is gone when a scan replaced the records meanwhile.
  const uint64_t generation = results_generation_;
  session_->Read([write = std::move(write), error, ok](const LeasedRecords&,
                                                       std::stop_token) { *ok = write(*error); },
                 std::move(done),
                 [this, generation, error] {
                   if (generation == results_generation_) return true;
                   *error =
                       Tr("The scan results changed before the export could start; nothing was "
                          "written.")
                           .toStdString();
                   QTimer::singleShot(0, this, [this, error] {
                     QApplication::restoreOverrideCursor();
                     MessageDlg(ToQString(*error), QMessageBox::Critical, QMessageBox::Ok);
                   });
                   return false;
                 });
}

void TfrmQuarvelMain::actExportExecute() {
  if (!A(Act::kExport)->isEnabled()) return;
  const QString name =
      AskSaveFileName(Tr("Export to CSV file"),
                      QStringLiteral("Quarvel_") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")),
                      {QStringLiteral("csv"), QStringLiteral("tsv")});
  if (name.isEmpty()) return;
  const std::string path = QFile::encodeName(name).toStdString();
  FileListExportOptions options;
  options.percent_uses_allocated = tree_model_->Sort().column != kColSize;
  options.percent_decimals = size_format_.decimals;
  if (PageControl1->currentWidget() == tsTree) {
    std::vector<TreeNodeId> nodes = vst->SelectedNodes(/*skip_nested=*/true);
    // The export walks a copy of the tree as it is built now: the view goes on expanding,
    // sorting and zooming its own while the worker writes.
    std::shared_ptr<FolderTreeModel> tree = tree_model_->Tree().Clone();
    const bool whole_tree = vst->selectionModel()->selectedRows().isEmpty();
    RunExport([tree, nodes = std::move(nodes), path, options, whole_tree](std::string& error) {
      return whole_tree ? ExportFolderTree(*tree, path, options, &error)
                        : ExportTreeNodes(*tree, nodes, path, options, &error);
    });
    return;
  }
  std::vector<PMFT_RECORD> records;
  const std::vector<const TMFT_RECORD*> selected = file_page_->SelectedRecords();
  const std::vector<const TMFT_RECORD*> rows =
      selected.empty() ? file_page_->VisibleRecords() : selected;
  for (const TMFT_RECORD* record : rows) {
    if (!selected.empty() && record->Deleted) continue;  // a selection never holds deleted items
    records.push_back(const_cast<PMFT_RECORD>(record));
  }
  RunExport([records = std::move(records), path, options](std::string& error) {
    return ExportRecordList(records, path, options, &error);
  });
}

void TfrmQuarvelMain::actExportFileTypesExecute() {
  if (!A(Act::kExportFileTypes)->isEnabled()) return;
  const QString name =
      AskSaveFileName(Tr("Export File Types to CSV file"),
                      QStringLiteral("Quarvel_FT_") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) +
                          QStringLiteral(".csv"),
                      {QStringLiteral("csv")});
  if (name.isEmpty()) return;
  const std::string path = QFile::encodeName(name).toStdString();
  std::vector<TExtNodeData> rows = types_model_->Rows();
  // The table's rows are copies: the export reaches no record.
  RunExport(
      [rows = std::move(rows), path](std::string& error) {
        return ExportFileTypes(rows, MakeMimeDescriber(), path, &error);
      },
      /*reads_records=*/false);
}

}  // namespace quarvel
