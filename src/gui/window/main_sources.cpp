// The source list of the main window and the information panel beside it.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "core/app/settings.h"
#include "core/i18n/translate.h"
#include "core/model/ntfs_files.h"
#include "core/platform/debug_log.h"
#include "core/sources/fill_disk_size_info.h"
#include "core/views/source_info.h"
#include "gui/system/qt_text.h"
#include "gui/window/main_window.h"

namespace quarvel {

// Rebuilds user_folders_ from up to 1000 entries starting at CustomFolder1, skipping empty values,
// so the list may be shorter than NumCustomFolders.
void TfrmQuarvelMain::LoadUserFolders() {
  DebugLog("LoadUserFolders");
  user_folders_.clear();
  const int64_t folders = ini_->ReadInteger(kCustomFoldersSection, "NumCustomFolders", 0);
  for (int64_t i = 1; i <= folders && i <= 1000; ++i) {
    std::string folder =
        ini_->ReadString(kCustomFoldersSection, "CustomFolder" + std::to_string(i));
    if (!folder.empty()) user_folders_.push_back(folder);
  }
}

// Fills cbDrive from BuildSourceList, gathering the input here when the caller passes none. Each
// item stores its entry kind as item data, and entries_ keeps the entries in the combo's order,
// which EntryKindAt and UpdateSourceInfo depend on.
void TfrmQuarvelMain::GetDrives(std::optional<SourceListInput> gathered) {
  DebugLog("GetDrives Start");
  if (!gathered) {
    LoadUserFolders();
    gathered = GatherSourceListInput(user_folders_);
  }
  SourceListInput input = std::move(*gathered);
  input.translate = [](std::string_view msgid) { return _(msgid); };
  entries_ = BuildSourceList(input);
  // Signals are blocked while the list is cleared and refilled, so currentIndexChanged does not
  // update the information panel for each intermediate item.
  cbDrive->blockSignals(true);
  cbDrive->clear();
  for (const SourceEntry& entry : entries_) {
    cbDrive->addItem(QString::fromStdString(entry.text), entry.kind);
  }
  cbDrive->setCurrentIndex(DefaultSourceIndex(entries_));
  cbDrive->blockSignals(false);
  // The filter histories are reloaded with every rebuild.
  LoadHistories();
  DebugLog("DoDrives Complete");
}

// Rebuilds the list and keeps the user's entry: first by its text, then, for the fixed dialog and
// file entries, by kind; if neither matches, the first entry is selected.
void TfrmQuarvelMain::RefreshDriveList(std::optional<SourceListInput> gathered) {
  const QString selected = cbDrive->currentText();
  const std::optional<SourceEntryKind> selected_kind = SelectedKind();
  GetDrives(std::move(gathered));
  int index = cbDrive->findText(selected);
  if (index < 0) {
    // The fixed entries change their text with the language; find them by kind.
    for (int i = 0; i < cbDrive->count(); ++i) {
      if (EntryKindAt(i) == selected_kind &&
          (selected_kind == kSourceKindSelectFolder || selected_kind == kSourceKindMftFile ||
           selected_kind == kSourceKindCsvFile || selected_kind == kSourceKindSelectMultiple)) {
        index = i;
        break;
      }
    }
  }
  cbDrive->setCurrentIndex(index < 0 ? 0 : index);
}

// nullopt when the combo has no current item.
std::optional<SourceEntryKind> TfrmQuarvelMain::SelectedKind() const {
  const int index = cbDrive->currentIndex();
  if (index < 0) return std::nullopt;
  return EntryKindAt(index);
}

SourceEntryKind TfrmQuarvelMain::EntryKindAt(int index) const {
  return static_cast<SourceEntryKind>(cbDrive->itemData(index).toInt());
}

// Runs on the user's choice in the combo. Entries that open a dialog (select folder, or text
// starting with '<') start a scan at once; other entries do so only when auto scan is on. Nothing
// happens while a scan runs.
void TfrmQuarvelMain::cbDriveSelect(int index) {
  if (index < 0 || ScanInProgress()) return;
  const SourceEntryKind kind = EntryKindAt(index);
  const bool dialog_entry =
      kind == kSourceKindSelectFolder || cbDrive->itemText(index).startsWith(QLatin1Char('<'));
  if (dialog_entry || A(Act::kAutoScan)->isChecked()) btnScan->click();
}

// Builds the information panel and window caption through SourceInfo, from the selected entry, the
// loaded sources and the disk figures.
void TfrmQuarvelMain::UpdateSourceInfo() {
  SourceInfoInput input;
  const int index = cbDrive->currentIndex();
  input.has_selection = index >= 0;
  if (input.has_selection) {
    input.kind = EntryKindAt(index);
    input.text = cbDrive->itemText(index).toStdString();
    if (static_cast<size_t>(index) < entries_.size()) {
      input.path = entries_[static_cast<size_t>(index)].path;
    }
  }
  input.current_drive = CurrentDrive;
  // While a filter changes the records on a worker, the panel keeps the root's last size.
  if (session_->WindowMayRead()) {
    const auto sources = LoadedSources();
    shown_has_root_ = !sources.empty() && sources.front()->MFTRoot != nullptr;
    shown_root_alloc_ = shown_has_root_ ? sources.front()->MFTRoot->SubFoldersTotSizeAlloc() : 0;
  }
  input.has_root = shown_has_root_;
  input.root_size_alloc = shown_root_alloc_;
  input.format = size_format_;
  input.fill_disk_size_info = FillDiskSizeInfo;
  input.translate = [](std::string_view msgid) { return _(msgid); };
  // The figures of an entry that was not scanned are looked up for the display only.
  std::vector<TDiskSizeInfo> figures = ds;
  // A portable device's figures were read with the list; before its scan they are all there is.
  if (figures.empty() && index >= 0 && static_cast<size_t>(index) < entries_.size() &&
      entries_[static_cast<size_t>(index)].space.hastotalandfreespace) {
    figures.push_back(entries_[static_cast<size_t>(index)].space);
  }
  const SourceInfoTexts texts = SourceInfo(input, figures);
  // With no selection only the caption and filter state change; the labels keep their last text.
  if (!input.has_selection) {
    window_caption_ = QString::fromStdString(texts.caption);
    UpdateFilterState();
    return;
  }
  lblDrive->setText(QString::fromStdString(texts.drive));
  lblDriveSerial->setText(QString::fromStdString(texts.drive_serial));
  // The tooltip repeats the serial label's text, which the layout may cut short.
  lblDriveSerial->setToolTip(lblDriveSerial->text());
  lblTotalSpace->setText(QString::fromStdString(texts.total_space));
  lblSpaceUsed->setText(QString::fromStdString(texts.space_used));
  lblSpaceUsedPerc->setText(QString::fromStdString(texts.space_used_percent));
  lblSpaceFree->setText(QString::fromStdString(texts.space_free));
  lblSpaceFreePerc->setText(QString::fromStdString(texts.space_free_percent));
  window_caption_ = QString::fromStdString(texts.caption);
  UpdateFilterState();
}

}  // namespace quarvel
