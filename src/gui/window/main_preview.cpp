// Previews of a running scan in the views: the folder tree, the file types table and the
// treemap show what the scan has read so far, refreshed as previews arrive (at most twice a
// second), and give way to the result when the scan ends. The tree keeps its expanded
// folders, its selection, its sort and its scroll position across refreshes: each refresh
// finds them again by their paths in the new preview.
#include <QScrollBar>
#include <map>
#include <utility>

#include "core/model/ntfs_files.h"
#include "core/views/file_types.h"
#include "gui/session/scan_controller.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/types/file_types_model.h"
#include "gui/window/main_window.h"

namespace quarvel {

namespace {

std::vector<TNTFS_FILES*> PreviewSources(const ScanPreview& preview) {
  std::vector<TNTFS_FILES*> sources;
  for (const auto& part : preview.sources) {
    if (part != nullptr && part->files != nullptr && part->files->MFTRoot != nullptr) {
      sources.push_back(part->files.get());
    }
  }
  return sources;
}

}  // namespace

void TfrmQuarvelMain::SetScanFolderHookForTesting(std::function<void()> hook) {
  session_->Scan().SetFolderHookForTesting(std::move(hook));
}

void TfrmQuarvelMain::ShowScanPreview() {
  std::shared_ptr<const ScanPreview> preview = session_->Preview();
  if (preview == nullptr || !ScanInProgress()) return;
  const std::vector<TNTFS_FILES*> sources = PreviewSources(*preview);
  if (sources.empty()) return;
  // The first preview gets the state the last result had (a rescan of the same source);
  // every later one the state of the preview before it.
  const int scrolled = vst->verticalScrollBar()->value();
  const bool refresh = shown_preview_ != nullptr;
  if (refresh) SaveViewState();
  LoadFolderTree(sources);
  RestoreViewState();
  if (refresh) vst->verticalScrollBar()->setValue(scrolled);
  // The views have let go of the preview before: it may go now, freed on a worker (hundreds
  // of thousands of records).
  std::shared_ptr<const ScanPreview> before = std::exchange(shown_preview_, std::move(preview));
  if (before != nullptr) session_->Run([before](std::stop_token) mutable { before.reset(); }, {});
  if (!panExt->isHidden()) ShowPreviewFileTypes();
  if (!refresh) {
    drive_entry_texts_ = DriveEntryTexts();
    treemap_->SetDriveEntryTexts(drive_entry_texts_);
  }
  treemap_->ShowPreview(sources, ds, shown_preview_);
}

void TfrmQuarvelMain::ShowPreviewFileTypes() {
  if (shown_preview_ == nullptr) return;
  std::map<std::u16string, TExtTotals> totals;
  for (const auto& part : shown_preview_->sources) {
    if (part == nullptr) continue;
    for (const auto& [extension, t] : part->extensions) {
      TExtTotals& sum = totals[extension];
      sum.Size += t.Size;
      sum.Alloc += t.Alloc;
      sum.Count += t.Count;
    }
  }
  ShowExtensionStats(MakeExtensionStats(totals), FirstRootSize());
}

void TfrmQuarvelMain::EndScanPreview() {
  if (shown_preview_ == nullptr) return;
  // What the user expanded and selected meanwhile is found again in the result.
  SaveViewState();
  treemap_->BeginTreeChange();
  tree_model_->Clear();
  types_model_->SetRows({});
  ext_stats_ = {};
}

}  // namespace quarvel
