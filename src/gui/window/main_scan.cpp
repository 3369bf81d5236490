// The scan from the window: resolving the selected source, locking the controls, progress,
// assembling the result into the views and restoring the view after a rescan.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <utility>

#include "core/filters/filter.h"
#include "core/i18n/translate.h"
#include "core/model/ntfs_files.h"
#include "core/platform/debug_log.h"
#include "core/platform/paths.h"
#include "core/sources/fill_disk_size_info.h"
#include "gui/dialogs/select_multiple_dialog.h"
#include "gui/search/file_search_page.h"
#include "gui/search/filter_history_edit.h"
#include "gui/session/scan_controller.h"
#include "gui/system/qt_text.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/types/file_types_model.h"
#include "gui/types/file_types_view.h"
#include "gui/window/main_window.h"

namespace quarvel {

namespace {

qint64 NowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

void TfrmQuarvelMain::ApplyCommandLine() {
  const std::string& target = command_line_target_;
  if (target.empty()) return;
  // /compare=FILE: the first scan of the command line's target is compared with FILE.
  if (!compare_option_taken_ && start_.options != nullptr && !start_.options->comparefile.empty()) {
    const std::string& file = start_.options->comparefile;
    pending_compare_ =
        QFile::decodeName(QByteArray(file.data(), static_cast<qsizetype>(file.size())));
  }
  compare_option_taken_ = true;
  std::string error;
  if (!ClassifyTarget(target, command_line_source_, error)) {
    // An unusable target is not scanned; the window says why instead of staying silent, and
    // leaves no entry selected, so that Scan cannot read another source (the whole root file
    // system, the default entry) in its place.
    cbDrive->setCurrentIndex(-1);
    UpdateSourceInfo();
    lblStatus->setText(ToQString(error));
    return;
  }
  // A target that is the path of an entry (a mount point, a user folder) selects it; else
  // the entry that fits how it is read: a folder, an MFT dump or a file list. An image or a
  // block device is read as it is, under the folder entry.
  // An NTFS mount point or device is its own entry, though it is read as its device.
  int index = FindDriveEntry(entries_, AbsolutePath(target));
  for (size_t i = 0; i < entries_.size() && index < 0; ++i) {
    if (!entries_[i].path.empty() && entries_[i].path == command_line_source_.path) {
      index = static_cast<int>(i);
    }
  }
  if (index < 0) {
    SourceEntryKind kind = kSourceKindSelectFolder;
    if (command_line_source_.kind == SourceKind::kMftDump) kind = kSourceKindMftFile;
    if (command_line_source_.kind == SourceKind::kCsvFile) kind = kSourceKindCsvFile;
    index = cbDrive->findData(kind);
  }
  cbDrive->setCurrentIndex(index);
  actScanExecute(ScanTrigger::kCommandLine);
}

void TfrmQuarvelMain::ScanPath(const QString& path) {
  command_line_target_ = path.toStdString();
  ApplyCommandLine();
}

bool TfrmQuarvelMain::ChooseFile(SourceEntryKind kind, ScanTrigger trigger, std::string& path) {
  if (trigger == ScanTrigger::kDrop && !DragDropFilename.isEmpty()) {
    // A dropped file is scanned as it is, once.
    path = DragDropFilename.toStdString();
    DragDropFilename.clear();
  } else {
    const bool mft = kind == kSourceKindMftFile;
    const QString filter =
        mft ? QStringLiteral("%1 (*.mft *.MFT);;%2 (*)").arg(Tr("MFT files"), Tr("All files"))
            : QStringLiteral("%1 (*.csv *.tsv *.json *.qvsnap *.CSV *.TSV *.JSON);;%2 (*)")
                  .arg(Tr("File lists"), Tr("All files"));
    QString chosen =
        QFileDialog::getOpenFileName(this, Tr(mft ? "MFT 文件" : "CSV 文件"), QString(), filter);
    if (chosen.isEmpty()) return false;
    path = chosen.toStdString();
  }
  if (!QFileInfo::exists(ToQString(path))) {
    ShowError(Tr("文件未找到"));
    return false;
  }
  return true;
}

bool TfrmQuarvelMain::ResolveScanSource(ScanTrigger trigger, std::vector<ScanSource>& sources) {
  const int index = cbDrive->currentIndex();
  if (index < 0) return false;
  const SourceEntryKind kind = EntryKindAt(index);
  std::string path;
  ScanSource source;
  std::string error;
  if (trigger == ScanTrigger::kCommandLine && kind >= kSourceKindSelectFolder) {
    // A portable device path (Phone\DCIM) names no file here.
    if (command_line_source_.kind != SourceKind::kPortableDevice &&
        !QFileInfo::exists(ToQString(command_line_target_))) {
      ShowError(Tr("文件未找到"));
      return false;
    }
    CurrentDrive = command_line_target_;
    sources.push_back(command_line_source_);
    return true;
  }
  switch (kind) {
    case kSourceKindSelectFolder: {
      DebugLog("DT_FOLDER");
      if (trigger == ScanTrigger::kButton) {
        QString initial =
            QFileInfo(ToQString(CurrentDrive)).isDir() ? ToQString(CurrentDrive) : QString();
        path = QFileDialog::getExistingDirectory(this, Tr("选择文件夹"), initial).toStdString();
      } else {
        path = CurrentDrive;
      }
      if (path.empty()) return false;
      // A folder that is the mount point of a listed file system is scanned as that entry,
      // so the root of an NTFS volume is read through its MFT.
      if (int drive = FindDriveEntry(entries_, path); drive >= 0) {
        cbDrive->setCurrentIndex(drive);
        return ResolveScanSource(ScanTrigger::kRescan, sources);
      }
      if (!ScanSourceForKind(kind, path, source, error)) {
        ShowError(ToQString(error));
        return false;
      }
      break;
    }
    case kSourceKindMftFile:
    case kSourceKindCsvFile:
      DebugLog(kind == kSourceKindMftFile ? "DT_MFTFILE" : "DT_CSVFILE");
      if (!ChooseFile(kind, trigger, path)) return false;
      // The entry decides how the file is read, whatever its name ends with.
      if (!ScanSourceForKind(kind, path, source, error)) {
        ShowError(ToQString(error));
        return false;
      }
      break;
    case kSourceKindSelectMultiple: {
      DebugLog("DT_MULTIPLE");
      if (trigger == ScanTrigger::kButton) {
        // The dialog offers the entries that name a source: drives, portable devices and
        // the user's folders.
        select_multiple_->LoadList(entries_);
        if (select_multiple_->exec() != QDialog::Accepted) return false;
        multiple_selection_ = select_multiple_->SelectedEntries();
        // The dialog may have stored new user folders: the source list shows them shortly.
        QTimer::singleShot(1000, this, [this] { RefreshDriveList(); });
      }
      if (multiple_selection_.empty()) return false;
      std::string shown;
      for (const SourceEntry& entry : multiple_selection_) {
        ScanSource source_of_entry;
        if (!ScanSourceOfEntry(entry, source_of_entry, error)) {
          ShowError(ToQString(error));
          return false;
        }
        sources.push_back(source_of_entry);
        shown += (shown.empty() ? "[" : " [") + entry.path + "]";
      }
      CurrentDrive = shown;
      return true;
    }
    default: {
      if (static_cast<size_t>(index) >= entries_.size()) return false;
      const SourceEntry& entry = entries_[static_cast<size_t>(index)];
      // An NTFS volume this process cannot read is read by the elevated helper (pkexec), which
      // streams its MFT here: the password is asked for now, when its scan starts.
      if (!ScanSourceOfEntry(entry, source, error)) {
        ShowError(ToQString(error));
        return false;
      }
      path = entries_[static_cast<size_t>(index)].path;
      break;
    }
  }
  CurrentDrive = path;
  sources.push_back(source);
  return true;
}

void TfrmQuarvelMain::actScanExecute(ScanTrigger trigger) {
  if (ScanInProgress()) return;
  DebugLog("actScan \"" + cbDrive->currentText().toStdString() + "\"");
  if (cbDrive->currentIndex() < 0) return;
  std::vector<ScanSource> sources;
  if (!ResolveScanSource(trigger, sources)) return;
  StartScan(std::move(sources), false);
}

void TfrmQuarvelMain::StartScan(std::vector<ScanSource> sources, bool from_history) {
  // A snapshot file loads every source saved in it.
  if (std::string error; !ExpandSnapshotSources(sources, error)) {
    ShowError(ToQString(error));
    return;
  }

  ScanOptions options;
  scan_include_.clear();
  scan_exclude_.clear();
  if (A(Act::kFilterScanResults)->isChecked()) {
    scan_include_ = edFilterInclude->Text();
    scan_exclude_ = edFilterExclude->Text();
    options.filter_include = ToU16(scan_include_);
    options.filter_exclude = ToU16(scan_exclude_);
  }
  options.match_entire_path = rbMatchPathFilter->isChecked();
  scan_full_path_ = options.match_entire_path;
  options.show_max_modified_date = show_max_modified_date_;
  // The command line's /crossfilesystems=1 wins over the stored tweak for this run.
  options.cross_file_systems =
      cross_file_systems_ || (start_.options != nullptr && start_.options->crossfilesystems);
  PrepareControls();
  lblStatus->setText(Tr("正在扫描..."));
  // A scan replaces the records: it starts once the jobs over the old ones are done (the
  // Cancel button withdraws it meanwhile), and then the views let go of them.
  session_->Scan().Start(std::move(sources), options, [this, sources, from_history] {
    SaveViewState();
    scan_from_history_ = from_history;
    ClearResults();
    ++results_generation_;
    scan_started_ms_ = NowMs();
    last_progress_ms_ = 0;
    for (const ScanSource& source : sources) {
      TDiskSizeInfo info = FillDiskSizeInfo(SourceFile(source));
      info.itempath = source.display;
      ds.push_back(info);
    }
    UpdateSourceInfo();
    scanned_sources_ = sources;
  });
  btnCancel->setEnabled(true);
}

void TfrmQuarvelMain::ScanWithdrawn() {
  RestoreControls();
  lblStatus->setText(Tr("Scan cancelled before it started"));
  emit scanFinished();
}

void TfrmQuarvelMain::PrepareControls() {
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  cbDrive->setEnabled(false);
  btnScan->setEnabled(false);
  btnScan->setVisible(false);
  btnCancel->setVisible(true);
  btnCancel->setEnabled(false);
  EnableFilterControls(false);
  lblStatusIcon->setVisible(false);
}

void TfrmQuarvelMain::ClearResults() {
  StopFolderMonitors();
  path_finder_.Reset();
  // The treemap keeps the last picture, dimmed, until the new result is drawn.
  treemap_->BeginTreeChange();
  // The comparison points into the records that go; the next scan is compared anew.
  ++comparison_generation_;
  ShowComparison(nullptr);
  file_page_->Clear();
  tree_model_->Clear();
  shown_preview_.reset();
  types_model_->SetRows({});
  ext_stats_ = {};
  session_->SetLoaded(false);
  ShowFilterState({}, {}, true);
  ds.clear();
  sbTreeSelection->clear();
  sbTreePath->clear();
  for (Act act : {Act::kCopyPath, Act::kExplorerHere, Act::kCommandPromptHere, Act::kDeleteRecycle,
                  Act::kCopy, Act::kCut, Act::kDeleteNoRecycle}) {
    A(act)->setEnabled(false);
  }
  UpdateItemActions();
}

void TfrmQuarvelMain::ShowScanProgress(const ScanProgress& progress) {
  const qint64 now = NowMs();
  // At most one display a second, unless the bar moves forward or reaches the end.
  if (progress.percent != 100 && ProgressBar1->value() >= progress.percent &&
      now - last_progress_ms_ < 1000) {
    return;
  }
  ProgressBar1->setValue(std::min(progress.percent, 100));
  last_progress_ms_ = now;
  const NumberFormat& number = size_format_.number;
  lblStatus->setText(QStringLiteral("%1 (%2: %3  %4: %5)")
                         .arg(Tr("正在扫描..."), Tr("文件夹"),
                              ToQString(FormatCount(progress.numdirs, number)), Tr("文件"),
                              ToQString(FormatCount(progress.numfiles, number))));
}

void TfrmQuarvelMain::ScanFinished() {
  ScanDriver& driver = session_->Scan().driver();
  const double seconds = static_cast<double>(NowMs() - scan_started_ms_) / 1000.0;
  QStringList problems;
  for (const std::string& error : driver.errors()) problems << ToQString(error);
  ds = driver.disk_sizes();
  int64_t folders_not_read = 0;
  for (size_t i = 0; i < driver.sources().size(); ++i) {
    TNTFS_FILES* m = driver.sources()[i].get();
    if (m == nullptr) continue;
    folders_not_read += m->Marks.NotReadFolders();
    if (m->Gaps.Empty()) continue;
    problems << Tr("Incomplete result: ") + ToQString(m->Gaps.Summary()) + " [" +
                    ToQString(ds[i].itempath) + "]";
  }
  // The result replaces the preview: its rows, its statistics and its pictures go first.
  EndScanPreview();
  session_->SetLoaded(true);
  if (driver.errors().empty()) {
    // A cancelled scan did not get to the end, whatever share its sources reported.
    ProgressBar1->setValue(driver.cancelled() ? std::min(ProgressBar1->value(), 99) : 100);
    lblStatus->setText(Tr("正在加载树..."));
    LoadFolderTree(LoadedSources());
    // Drive roots are labelled with their source-list entries on the treemap too.
    drive_entry_texts_ = DriveEntryTexts();
    treemap_->SetDriveEntryTexts(drive_entry_texts_);
    treemap_->SetSources(LoadedSources(), ds);
    treemap_->EndTreeChange();
    ShowFilterState(scan_include_, scan_exclude_, scan_full_path_);
  } else {
    treemap_->Clear();
  }
  const QString duration =
      ToQString(FormatFixed(seconds, 2, size_format_.number)) + u' ' + Tr("秒");
  QString status;
  if (driver.cancelled()) {
    // Never "complete": say how much of the tree the cancel left out.
    const char* text = folders_not_read == 1 ? N_("Scan cancelled: %1 folder not read")
                                             : N_("Scan cancelled: %1 folders not read");
    status = Tr(text).arg(ToQString(FormatCount(folders_not_read, size_format_.number))) +
             QStringLiteral(" (%1)").arg(duration);
  } else if (!driver.errors().empty()) {
    // A source failed: nothing was loaded, so the scan is never called complete.
    status = Tr("Scan failed") + QStringLiteral(" (%1)").arg(duration);
  } else if (scan_from_history_) {
    status =
        Tr("Scan loaded from the scan history (read-only)") + QStringLiteral(" (%1)").arg(duration);
  } else {
    status = QStringLiteral("%1 %2").arg(Tr("扫描完成"), duration);
  }
  if (!problems.isEmpty()) status = problems.join(QStringLiteral("  ")) + "  " + status;
  if (!driver.errors().empty()) ProgressBar1->setValue(0);
  lblStatusIcon->setVisible(!problems.isEmpty());
  lblStatus->setText(status);
  lblStatus->setToolTip(problems.join(QLatin1Char('\n')));
  UpdateSourceInfo();
  RestoreControls();
  RestoreViewState();
  // The views show the result now; the preview's records are freed on a worker.
  if (std::shared_ptr<const ScanPreview> preview = std::move(shown_preview_)) {
    session_->Run([preview](std::stop_token) mutable { preview.reset(); }, {});
  }
  StartFolderMonitors();
  // The result takes the keyboard: arrows walk the tree at once.
  if (tree_model_->rowCount() > 0) {
    if (!vst->currentIndex().isValid()) vst->setCurrentIndex(tree_model_->index(0, 0));
    vst->setFocus();
  }
  if (!panExt->isHidden()) RefreshFileTypes();
  file_page_->SetSources(LoadedSources());
  Recompare();
  if (!pending_compare_.isEmpty() && tree_model_->rowCount() > 0) {
    CompareWithEarlierScan(std::exchange(pending_compare_, QString()));
  }
  DebugLog("扫描完成");
  RecordScanHistory();
  emit scanFinished();
}

void TfrmQuarvelMain::RestoreControls() {
  cbDrive->setEnabled(true);
  btnScan->setEnabled(true);
  btnScan->setVisible(true);
  btnCancel->setVisible(false);
  EnableFilterControls(true);
  const bool has_tree = tree_model_->rowCount() > 0;
  for (Act act : kResultActions) A(act)->setEnabled(has_tree);
  A(Act::kZoom)->setEnabled(has_tree && A(Act::kShowTreemap)->isChecked());
  A(Act::kExportTreemap)->setEnabled(has_tree);
  A(Act::kUnzoom)->setEnabled(treemap_->IsZoomed());
  UpdateItemActions();
}

std::vector<std::u16string> TfrmQuarvelMain::DriveEntryTexts() const {
  std::vector<std::u16string> texts;
  const std::optional<SourceEntryKind> kind = SelectedKind();
  if (kind == kSourceKindDrive || kind == kSourceKindNtfsDrive) {
    for (const SourceEntry& entry : entries_) texts.push_back(ToU16(ToQString(entry.text)));
  }
  return texts;
}

void TfrmQuarvelMain::LoadFolderTree(const std::vector<TNTFS_FILES*>& sources) {
  std::string error;
  bool loaded = true;
  const bool folders_only = FoldersOnlyFilterActiveNow();
  tree_model_->SetFileGroupsEnabled(!folders_only);
  loaded = tree_model_->Load(sources, &error);
  if (!loaded) ShowError(ToQString(error));
  // A scanned file system shows its source-list entry as the root's name.
  const std::optional<SourceEntryKind> kind = SelectedKind();
  if ((kind == kSourceKindDrive || kind == kSourceKindNtfsDrive) && tree_model_->rowCount() == 1) {
    tree_model_->SetRootText(tree_model_->NodeData(tree_model_->index(0, 0))->Record,
                             cbDrive->currentText());
  }
  if (tree_model_->rowCount() == 1) vst->expand(tree_model_->index(0, 0));
}

void TfrmQuarvelMain::SaveViewState() {
  expanded_paths_.clear();
  selected_paths_.clear();
  rescan_root_.clear();
  if (tree_model_->rowCount() == 0) return;
  rescan_root_ = tree_model_->PathOf(tree_model_->index(0, 0));
  expanded_paths_ = vst->ExpandedPaths();
  selected_paths_ = vst->SelectedPaths();
}

void TfrmQuarvelMain::RestoreViewState() {
  // Only a rescan of the same source gets its expanded and selected folders back.
  if (rescan_root_.isEmpty() || tree_model_->rowCount() == 0 ||
      tree_model_->PathOf(tree_model_->index(0, 0)) != rescan_root_) {
    return;
  }
  vst->RestoreExpandedPaths(expanded_paths_);
  vst->RestoreSelectedPaths(selected_paths_);
}

void TfrmQuarvelMain::ShowError(const QString& text) {
  MessageDlg(text, QMessageBox::Critical, QMessageBox::Ok);
}

void TfrmQuarvelMain::UpdateSelectionSummary() {
  sbTreeSelection->setText(vst->SelectionSummaryText(size_format_));
}

}  // namespace quarvel
