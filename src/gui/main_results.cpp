// The views that sum up the loaded results: the file types table, the File View, the
// treemap and the information panel. After a scan or a filter they are filled from the
// records; after removals (their items taken out of the folders' totals) one refresh brings
// them all to the new values. Sweeps over the records and disk figures run on workers.
#include <memory>

#include "core/app/treemap_color_settings.h"
#include "core/model/ntfs_files.h"
#include "core/sources/fill_disk_size_info.h"
#include "core/treemap/colors.h"
#include "gui/file_search_page.h"
#include "gui/file_types_model.h"
#include "gui/file_types_view.h"
#include "gui/folder_tree_item_model.h"
#include "gui/main_window.h"
#include "gui/scan_controller.h"
#include "gui/treemap_view.h"

namespace quarvel {

uint64_t TfrmQuarvelMain::FirstRootSize() {
  if (tree_model_->rowCount() == 0) return 0;
  return tree_model_->Tree().Data(tree_model_->Tree().TopLevel(0)).Record->SubFoldersTotSize;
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
  const std::vector<TNTFS_FILES*> sources = LoadedSources();
  if (sources.empty()) {
    types_model_->SetRows({});
    return;
  }
  const uint64_t first_root_size = FirstRootSize();
  // One sweep over every record, on a worker; no scan or filter starts before it is done. The
  // File View's loads reorder the records' lists: it lets go of them until the sweep is done.
  file_page_->Clear();
  auto stats = std::make_shared<ExtensionStats>();
  RunInBackground([sources, stats] { *stats = BuildExtensionStats(sources); },
                  [this, stats, first_root_size] {
                    ShowExtensionStats(std::move(*stats), first_root_size);
                    file_page_->SetSources(LoadedSources());
                  });
}

void TfrmQuarvelMain::RefreshResultViews() {
  results_refresh_pending_ = false;
  if (!results_loaded_ || scan_in_progress_) return;
  if (background_jobs_ > 0 || file_page_->Busy()) {
    // A worker reads the records (the file types, an export, the file list's load): the
    // refresh follows once it is done (RunInBackground, the File View's busyChanged).
    results_refresh_pending_ = true;
    return;
  }
  const std::vector<TNTFS_FILES*> sources = LoadedSources();
  // What each scanned source's disk figures are read from; the driver's lists are parallel.
  struct Figures {
    size_t index = 0;
    std::string file;
    uint64_t used = 0;
    TDiskSizeInfo info;
  };
  auto figures = std::make_shared<std::vector<Figures>>();
  const auto& scanned = scan_->driver().sources();
  for (size_t i = 0; i < scanned.size() && i < scanned_sources_.size() && i < ds.size(); ++i) {
    const TNTFS_FILES* m = scanned[i].get();
    if (m == nullptr || m->MFTRoot == nullptr) continue;
    figures->push_back(
        {i, SourceFile(scanned_sources_[i]), m->MFTRoot->SubFoldersTotSizeAlloc, ds[i]});
  }
  // The table is shown (F8), also while the File View's page hides the tree page.
  const bool types = !panExt->isHidden();
  const uint64_t first_root_size = FirstRootSize();
  auto stats = std::make_shared<ExtensionStats>();
  // The File View's loads reorder the records' lists: it lets go of them during the sweep
  // and lists anew afterwards, with the new totals as the base of its percentages.
  file_page_->Clear();
  RunInBackground(
      [sources, types, stats, figures] {
        if (types) *stats = BuildExtensionStats(sources);
        for (Figures& f : *figures) f.info = DiskSizeInfoNow(f.info, f.file, f.used);
      },
      [this, types, stats, figures, first_root_size] {
        for (const Figures& f : *figures) {
          if (f.index < ds.size()) ds[f.index] = f.info;
        }
        treemap_->ValuesChanged(ds);
        if (types) ShowExtensionStats(std::move(*stats), first_root_size);
        file_page_->SetSources(LoadedSources());
        UpdateSourceInfo();
        emit resultsRefreshed();
      });
}

}  // namespace quarvel
