// What a treemap image shows and how: filled by the headless run (core), drawn and written
// by the image layer (RenderTreemapPng in src/image).
#pragma once

#include <string>
#include <vector>

#include "core/model/disk_size_info.h"
#include "core/model/ntfs_files.h"
#include "core/treemap/treemap_settings.h"
#include "core/views/folder_tree_model.h"
#include "core/views/format.h"

namespace quarvel {

struct TreemapImageRequest {
  // The folder tree (loaded, in the order the image should follow) and the sources it shows,
  // with their disk figures (ds, parallel to sources; may be shorter or empty).
  FolderTreeModel* model = nullptr;
  std::vector<TNTFS_FILES*> sources;
  std::vector<TDiskSizeInfo> disk_sizes;

  int width = 1920;
  int height = 1080;
  bool gray = false;            // grey mode
  bool free_space = false;      // free-space strips
  bool show_allocated = false;  // allocated sizes instead of logical sizes
  std::string output_path;      // the final file name (the caller has applied ".png", %d, %t)

  TreemapColorSettings colors;                  // LoadTreemapColors
  std::vector<std::u16string> ext_sizes_top12;  // ExtSizesTop12 of the extension statistics
  SizeFormat size_format;                       // size texts in labels
  bool fast_draw = true;                        // every other pixel of a row copied
  bool gradient = true;                         // the "gradientenabled" tweak
  bool show_labels = true;
  std::u16string free_space_caption = u"      可用空间:";  // translated by the caller
  std::string font_family;                                 // empty: the application's default font
  int font_pixel_size = 9;  // 0.8 x the label font height of 12 pixels, truncated
};

}  // namespace quarvel
