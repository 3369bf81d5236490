// One treemap image written to a file from the window: what the treemap shows, copied on the
// main thread, then drawn at full resolution, labelled and written as PNG on a worker thread
// that can be cancelled at any point and reports how far it got.
//
// The worker reads the records straight (never the window's folder tree model, which the
// main thread keeps using), as a Read job of the scan session: the records do not change
// until it has finished.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/disk_size_info.h"
#include "core/model/ntfs_files.h"
#include "core/treemap/record_treemap_tree.h"
#include "core/treemap/treemap_draw.h"
#include "core/treemap/treemap_settings.h"
#include "core/views/folder_tree_model.h"
#include "core/views/format.h"

namespace quarvel {

class ScanSession;

// What the window's treemap shows, as the export needs it.
struct TreemapExportScene {
  FolderTreeModel* model = nullptr;  // loaded; its sort order is the image's order
  std::vector<TNTFS_FILES*> sources;
  std::vector<TDiskSizeInfo> disk_sizes;  // parallel to sources; may be shorter
  // The zoomed folder: drawn alone, never with free space.
  std::optional<TTreeNodeData> zoom_root;

  TreemapColorSettings colors;
  std::vector<std::u16string> ext_sizes_top12;  // ExtSizesTop12 of the extension statistics
  SizeFormat size_format;
  bool show_allocated = true;                     // actShowAllocatedSize
  bool show_free_space = false;                   // actShowFreeSpace: the dialog's initial choice
  bool show_labels = true;                        // actShowTreemapFilenames
  bool gradient = true;                           // the "gradientenabled" tweak
  std::vector<std::u16string> drive_entry_texts;  // as the screen's drawing gets them
  std::string font_family;                        // empty: the application's font
  int font_pixel_size = 9;
};

struct TreemapExportOptions {
  int width = 1920;
  int height = 1080;
  bool gray = false;
  bool free_space = false;
  std::string path;  // the final file name
};

class TreemapExportJob {
 public:
  enum class Stage { kDrawing, kLabels, kWriting, kDone };

  // Copies everything the drawing needs; call on the main thread.
  TreemapExportJob(const TreemapExportScene& scene, const TreemapExportOptions& options);
  ~TreemapExportJob();  // cancels and waits
  TreemapExportJob(const TreemapExportJob&) = delete;
  TreemapExportJob& operator=(const TreemapExportJob&) = delete;

  // Asks `session` for the job: it runs on a worker once no job changes the records.
  void Start(ScanSession& session);
  // Asks the worker to stop; it ends soon after without leaving a file.
  void Cancel() { cancel_.store(true); }
  // Waits for the worker (after Finished(), or to stop it after Cancel()); a job that had
  // not started yet never starts and counts as cancelled.
  void Wait();

  bool Finished() const { return stage_.load() == Stage::kDone; }
  // 0 ... 100: the drawing takes up to 80, the labels and the file the rest.
  int Percent() const;

  // Valid once Finished(): written, cancelled, or failed with an error text.
  bool Succeeded() const { return succeeded_; }
  bool Cancelled() const { return cancelled_; }
  const std::string& Error() const { return error_; }

  // Runs the whole job on the calling thread (what the worker runs).
  void Run();

 private:
  std::unique_ptr<RecordTreemapTree> tree_;
  TTreeNodeData zoom_root_;
  TreemapRequest request_;
  std::string font_family_;
  int font_pixel_size_ = 9;
  std::string path_;
  uint64_t records_ = 0;  // what the drawing visits: the base of the progress figure

  std::atomic<bool> cancel_{false};
  std::atomic<uint64_t> progress_{0};
  std::atomic<Stage> stage_{Stage::kDrawing};
  bool succeeded_ = false;
  bool cancelled_ = false;
  std::string error_;
  ScanSession* session_ = nullptr;
  uint64_t ticket_ = 0;
};

}  // namespace quarvel
