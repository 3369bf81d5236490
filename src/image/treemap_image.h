// Treemap images: the core's drawing pass plus the label texts drawn with the Qt GUI module,
// written as PNG. No Qt type appears in this header, so the headless run can call it
// without knowing Qt.
//
// Text needs a QGuiApplication. When the process has none, the first call creates one for
// the rest of the process, on the "offscreen" platform unless QT_QPA_PLATFORM says
// otherwise, so no display is needed. Call from the main thread.
#pragma once

#include <string>
#include <vector>

#include "core/treemap/treemap_draw.h"
#include "core/treemap/treemap_settings.h"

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

// Draws the treemap without border and writes it as an 8-bit RGB PNG. The file's folder is
// created first when missing (a failure there only shows as a failure to write). False with
// an error text (path and reason) when the size is not positive, there is no tree, or the
// file cannot be written; a failed write leaves no partial file behind.
bool RenderTreemapPng(const TreemapImageRequest& request, std::string& error);

// Draws the label list onto the bitmap in the label colour with the given font (family
// empty: the default font). Creates the QGuiApplication when needed; false with an error
// text when that is impossible.
bool DrawTreemapLabels(TreemapBitmap& bitmap, const std::vector<TreemapLabel>& labels,
                       const std::string& font_family, int font_pixel_size, std::string& error);

// Writes the bitmap as an 8-bit RGB PNG through a temporary file renamed into place.
bool WriteTreemapPng(const TreemapBitmap& bitmap, const std::string& path, std::string& error);

}  // namespace quarvel
