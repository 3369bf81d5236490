// The views that sum up the loaded results: the file types table, the File View, the
// treemap and the information panel. After a scan or a filter they are filled from the
// records; after removals (their items taken out of the folders' totals) one refresh brings
// them all to the new values. Sweeps over the records and disk figures run on workers.
#include <QTimer>
#include <memory>

#include "core/app/treemap_color_settings.h"
#include "core/model/ntfs_files.h"
#include "core/sources/fill_disk_size_info.h"
#include "core/treemap/colors.h"
#include "gui/search/file_search_page.h"
#include "gui/session/scan_controller.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/treemap/treemap_view.h"
#include "gui/types/file_types_model.h"
#include "gui/types/file_types_view.h"
#include "gui/window/main_window.h"

namespace quarvel {

uint64_t TfrmQuarvelMain::FirstRootSize() {
  if (tree_model_->rowCount() == 0) return 0;
  return tree_model_->Tree().Data(tree_model_->Tree().TopLevel(0)).Record->SubFoldersTotSize();
}

void TfrmQuarvelMain::ShowExtensionStats(ExtensionStats stats, uint64_t first_root_size) {
  ext_stats_ = std::move(stats);
  // The swatches rank the extensions as the treemap colours them.
  const TreemapColorSettings colors = LoadTreemapColors(*ini_);
  colorizer_ = std::make_shared<FileColorizer>(colors.tm_pallete, colors.bColorBySize,
                                               ext_stats_.ExtSizesTop12,
                                               BuildFixedExtColors(colors.tm_fileextensions));
  types_model_->SetRows(MakeFileTypeRows(ext_stats_, first_root_size));
  treemap_->SetColors(colors, ext_stats_.ExtSizesTop12);
}

void TfrmQuarvelMain::RefreshFileTypes() {
  if (ScanInProgress() && shown_preview_ != nullptr) {
    ShowPreviewFileTypes();
    return;
  }
  if (!session_->Loaded() || ScanInProgress()) {
    types_model_->SetRows({});
    return;
  }
  // Asked for again while a sweep waits or runs (F8 pressed repeatedly): one more sweep
  // follows that one, however many requests came meanwhile.
  if (session_->Active(file_types_job_)) {
    file_types_again_ = true;
    return;
  }
  file_types_again_ = false;
  // One sweep over every record, on a worker, in its turn among the jobs over the records.
  auto stats = std::make_shared<ExtensionStats>();
  const uint64_t generation = results_generation_;
  file_types_job_ =
      session_->Read([stats](const LeasedRecords& records,
                             std::stop_token) { *stats = BuildExtensionStats(records.Sources()); },
                     [this, stats, generation] {
                       // A later scan replaced the records: its own sweep follows.
                       if (generation == results_generation_) {
                         ShowExtensionStats(std::move(*stats), FirstRootSize());
                       }
                       if (file_types_again_) {
                         // After this job has ended (its ticket is still active here).
                         QTimer::singleShot(0, this, [this] {
                           if (file_types_again_ && !panExt->isHidden()) RefreshFileTypes();
                         });
                       }
                     });
}

void TfrmQuarvelMain::RefreshResultViews() {
  if (!session_->Loaded() || ScanInProgress()) return;
  // What each scanned source's disk figures are read from; the driver's lists are parallel.
  struct Figures {
    size_t index = 0;
    std::string file;
    uint64_t used = 0;
    TDiskSizeInfo info;
  };
  auto figures = std::make_shared<std::vector<Figures>>();
  // The table is shown (F8), also while the File View's page hides the tree page.
  const bool types = !panExt->isHidden();
  auto stats = std::make_shared<ExtensionStats>();
  const uint64_t generation = results_generation_;
  session_->Read(
      [types, stats, figures](const LeasedRecords& records, std::stop_token) {
        if (types) *stats = BuildExtensionStats(records.Sources());
        for (Figures& f : *figures) f.info = DiskSizeInfoNow(f.info, f.file, f.used);
      },
      [this, types, stats, figures, generation] {
        if (generation != results_generation_) return;
        for (const Figures& f : *figures) {
          if (f.index < ds.size()) ds[f.index] = f.info;
        }
        treemap_->ValuesChanged(ds);
        if (types) ShowExtensionStats(std::move(*stats), FirstRootSize());
        // The File View lists anew, with the new totals as the base of its percentages.
        file_page_->SetSources(LoadedSources());
        UpdateSourceInfo();
        Recompare();  // removals changed the totals it was made from
        emit resultsRefreshed();
      },
      [this, figures] {
        // The roots' used sizes as they are when the job's turn comes (removals before it
        // have been taken out of them).
        const auto& scanned = session_->Scan().driver().sources();
        for (size_t i = 0; i < scanned.size() && i < scanned_sources_.size() && i < ds.size();
             ++i) {
          const TNTFS_FILES* m = scanned[i].get();
          if (m == nullptr || m->MFTRoot == nullptr) continue;
          figures->push_back(
              {i, SourceFile(scanned_sources_[i]), m->MFTRoot->SubFoldersTotSizeAlloc(), ds[i]});
        }
        return true;
      });
}

}  // namespace quarvel
