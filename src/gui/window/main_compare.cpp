// Comparison with an earlier scan: the user picks a snapshot or a file list exported before;
// it is read on a worker, compared with the loaded records in a Read job, and the views show
// the changes. The earlier records stay loaded until Clear Comparison, so every later scan,
// filter and removal is compared with them again; meanwhile the views show no comparison
// rather than one made on records that are gone or changed.
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QStringList>
#include <utility>

#include "core/i18n/translate.h"
#include "core/sources/earlier_scan.h"
#include "gui/search/file_search_page.h"
#include "gui/system/qt_text.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/window/main_window.h"

namespace quarvel {

void TfrmQuarvelMain::actCompareEarlierExecute() {
  const QString filter =
      QStringLiteral("%1 (*.qvsnap *.csv *.tsv *.json *.CSV *.TSV *.JSON);;%2 (*)")
          .arg(Tr("Snapshots and file lists"), Tr("All files"));
  const QString chosen =
      QFileDialog::getOpenFileName(this, Tr("Compare with Earlier Scan"), QString(), filter);
  if (!chosen.isEmpty()) CompareWithEarlierScan(chosen);
}

void TfrmQuarvelMain::ReleaseOnWorker(std::shared_ptr<const void> held) {
  // Reset inside the work, so that the last reference, if it is this one, goes there.
  session_->Run([held = std::move(held)](std::stop_token) mutable { held.reset(); }, {});
}

void TfrmQuarvelMain::CompareWithEarlierScan(const QString& file) {
  if (!session_->Loaded() || ScanInProgress()) return;
  const uint64_t generation = ++comparison_generation_;
  // The file's exact bytes, as the dialog or the caller named it.
  const QByteArray bytes = QFile::encodeName(file);
  const std::string path(bytes.constData(), static_cast<size_t>(bytes.size()));
  lblStatus->setText(Tr("Reading the earlier scan..."));
  ScanOptions options;
  options.show_max_modified_date = show_max_modified_date_;
  auto loaded = std::make_shared<EarlierScan>();
  auto error = std::make_shared<std::string>();
  auto ok = std::make_shared<bool>(false);
  // Reading it touches none of the loaded records.
  session_->Run([path, options, loaded, error,
                 ok](std::stop_token) { *ok = LoadEarlierScan(path, options, *loaded, *error); },
                [this, path, loaded, error, ok, generation] {
                  if (generation != comparison_generation_) return;  // cleared or asked for anew
                  lblStatus->clear();
                  if (!*ok) {
                    const QString reason = ToQString(*error);
                    ShowError(Tr("The earlier scan cannot be compared:") + u'\n' + reason);
                    emit comparisonFailed(reason);
                    return;
                  }
                  earlier_file_ = path;
                  earlier_records_ = loaded->driver;
                  KeepFilteredEarlier(nullptr, {});  // of the scan compared before
                  Recompare();
                });
}

void TfrmQuarvelMain::Recompare() {
  if (earlier_records_ == nullptr || !session_->Loaded() || ScanInProgress()) return;
  const uint64_t generation = ++comparison_generation_;
  auto next = std::make_shared<EarlierScan>();
  next->file = earlier_file_;
  next->driver = earlier_records_;
  const ComparisonFilter filter{ToU16(applied_include_), ToU16(applied_exclude_),
                                applied_full_path_};
  // Like with like: what the filter hides of the current records is hidden of the earlier
  // ones too, or it would show as removed. The earlier scan is read again for that, once per
  // filter, so the records a shown comparison reads stay as they are.
  const bool reuse =
      filter.Active() && filtered_earlier_ != nullptr && filtered_earlier_with_ == filter;
  if (reuse) next->driver = filtered_earlier_;
  const bool reload = filter.Active() && !reuse;
  ScanOptions options;
  options.show_max_modified_date = show_max_modified_date_;
  auto error = std::make_shared<std::string>();
  session_->Read(
      [next, filter, reload, options, error](const LeasedRecords& records, std::stop_token) {
        if (reload) {
          if (!LoadEarlierScan(next->file, options, *next, *error)) return;
          FilterEarlierScan(*next, filter);
        }
        const std::vector<TNTFS_FILES*>& sources = records.Sources();
        CompareWithEarlier({sources.begin(), sources.end()}, *next);
      },
      [this, next, generation, error, filter, reload] {
        if (generation != comparison_generation_) return;
        if (!error->empty()) {
          const QString reason = ToQString(*error);
          ShowError(Tr("The earlier scan cannot be compared:") + u'\n' + reason);
          emit comparisonFailed(reason);
          return;
        }
        if (reload) KeepFilteredEarlier(next->driver, filter);
        ShowComparison(next);
      });
}

void TfrmQuarvelMain::ShowComparison(std::shared_ptr<const EarlierScan> comparison) {
  // Whatever the views held last is let go on a worker: a comparison of millions of records
  // takes a while to free.
  std::shared_ptr<const EarlierScan> previous = std::move(shown_comparison_);
  shown_comparison_ = std::move(comparison);
  const EarlierScan* shown = shown_comparison_.get();
  tree_model_->SetChanges(shown == nullptr ? nullptr
                                           : std::shared_ptr<const ScanComparison>(
                                                 shown_comparison_, &shown->comparison));
  vst->ShowChangeColumns();
  treemap_->SetComparison(shown_comparison_);
  file_page_->SetComparison(shown_comparison_);
  if (previous != nullptr) ReleaseOnWorker(std::move(previous));

  A(Act::kClearComparison)->setEnabled(earlier_records_ != nullptr);
  // Off while no comparison is shown, checked or not: a rescan keeps the choice.
  A(Act::kShowTreemapChanges)->setEnabled(shown != nullptr);
  QString text;
  QStringList notes;
  if (shown != nullptr) {
    text = Tr("Compared with:") + u' ' + QFile::decodeName(QByteArray::fromStdString(shown->file));
    notes << text << Tr("Δ columns: what grew is red, what shrank is green.");
    for (const std::string& root : shown->unpaired_roots) {
      notes << Tr("Not compared, no scanned folder matches it:") + u' ' +
                   QFile::decodeName(QByteArray::fromStdString(root));
    }
  }
  sbComparison->setText(text);
  sbComparison->setToolTip(notes.join(u'\n'));
  sbComparison->setAccessibleName(text);
  sbComparison->setVisible(shown != nullptr);
  if (shown != nullptr) emit comparisonShown();
}

void TfrmQuarvelMain::KeepFilteredEarlier(std::shared_ptr<ScanDriver> records,
                                          const ComparisonFilter& filter) {
  std::shared_ptr<ScanDriver> before = std::exchange(filtered_earlier_, std::move(records));
  filtered_earlier_with_ = filter;
  if (before != nullptr) ReleaseOnWorker(std::move(before));
}

void TfrmQuarvelMain::ClearComparison() {
  ++comparison_generation_;
  std::shared_ptr<ScanDriver> records = std::move(earlier_records_);
  KeepFilteredEarlier(nullptr, {});
  earlier_file_.clear();
  ShowComparison(nullptr);
  // The views' choice of the changes ends with the comparison.
  A(Act::kShowTreemapChanges)->setChecked(false);
  treemap_->SetShowChanges(false);
  file_page_->SetShowChanges(false);
  // The change columns are gone: so is a sort by one of them.
  if (IsChangeColumn(tree_model_->Sort().column)) tree_model_->SetSort(TreeSort{});
  if (records != nullptr) ReleaseOnWorker(std::move(records));
}

}  // namespace quarvel
