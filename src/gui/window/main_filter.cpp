// The filter panel: showing it, applying its texts to the loaded results on a worker
// thread, and clearing it.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <memory>

#include "core/app/settings.h"
#include "core/filters/filter.h"
#include "core/model/ntfs_files.h"
#include "gui/search/file_search_page.h"
#include "gui/search/filter_history_edit.h"
#include "gui/system/qt_text.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/window/main_window.h"

namespace quarvel {

void TfrmQuarvelMain::EnableFilterControls(bool enabled) {
  for (QWidget* control :
       std::initializer_list<QWidget*>{edFilterInclude, edFilterExclude, rbMatchFilenameFilter,
                                       rbMatchPathFilter, btnApply, btnClearFilters}) {
    control->setEnabled(enabled);
  }
  A(Act::kApplyFilter)->setEnabled(enabled);
}

bool TfrmQuarvelMain::FoldersOnlyFilterActiveNow() const {
  return A(Act::kFilterScanResults)->isChecked() &&
         FoldersOnlyFilterActive(ToU16(edFilterInclude->Text()), rbMatchPathFilter->isChecked());
}

void TfrmQuarvelMain::actFilterScanResultsExecute() {
  const bool on = A(Act::kFilterScanResults)->isChecked();
  panFilter->setVisible(on);
  if (on) edFilterInclude->setFocus();
  SaveSettings();
  if (storage_active_) ini_->Save();
}

void TfrmQuarvelMain::ClearFilters() {
  edFilterInclude->SetText(QString());
  edFilterExclude->SetText(QString());
  edFilterInclude->setFocus();
}

void TfrmQuarvelMain::actApplyFilterExecute() {
  if (ScanInProgress() || !session_->Loaded()) return;
  const bool panel = panFilter->isVisible();
  const std::u16string include = panel ? ToU16(edFilterInclude->Text()) : std::u16string();
  const std::u16string exclude = panel ? ToU16(edFilterExclude->Text()) : std::u16string();
  const bool full_path = rbMatchPathFilter->isChecked();
  const bool folders_only = FoldersOnlyFilterActiveNow();
  btnApply->setEnabled(false);
  lblStatus->setText(Tr("Applying the filter..."));
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // The filter changes the records: it waits for the jobs that read them, then the views let
  // go of them until they are rebuilt.
  session_->Write(
      [include, exclude, full_path, folders_only](const LeasedRecords& records, std::stop_token) {
        for (TNTFS_FILES* m : records.Sources()) {
          FilterResults(*m, include, exclude, true, full_path, folders_only);
          m->CalculateDirSizes(true, m->WasCSVFile, m->CSVHasFilesFlag, folders_only, folders_only);
        }
      },
      [this, include, exclude, full_path] {
        QApplication::restoreOverrideCursor();
        btnApply->setEnabled(true);
        ShowFilterState(ToQString(include), ToQString(exclude), full_path);
        LoadFolderTree(LoadedSources());
        RestoreViewState();
        treemap_->EndTreeChange();
        lblStatus->clear();
        if (!panExt->isHidden()) RefreshFileTypes();
        file_page_->SetSources(LoadedSources());
        UpdateSourceInfo();
        Recompare();
      },
      [this] {
        // The monitors go on watching: a removal they report meanwhile waits for its turn
        // after the filter, as every change of the records does.
        SaveViewState();
        treemap_->BeginTreeChange();
        ++comparison_generation_;
        ShowComparison(nullptr);  // its sums change with the totals
        file_page_->Clear();
        tree_model_->Clear();
        return true;
      });
}

}  // namespace quarvel
